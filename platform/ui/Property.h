#pragma once
// A field that tells its control when it is assigned, so that a view can
// repaint only what changed. Reads and writes look like plain fields:
//   InfoLabel.Caption = "initialisation";  if (ProgressBar.Visible) ...

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

class TChangeNotifier {
 public:
  // The view's hook: called with the control after any of its properties changed.
  std::function<void()> OnChanged;
  void Changed() const {
    if (OnChanged) OnChanged();
  }
};

template <typename T>
class TProperty {
 public:
  TProperty(TChangeNotifier& owner, T initial = T{}) : Owner(owner), Value(std::move(initial)) {}
  TProperty(const TProperty&) = delete;
  TProperty& operator=(const TProperty&) = delete;

  // Every assignment notifies, even of the same value: the console prints one
  // line per reading even when the reading repeats.
  TProperty& operator=(T value) {
    Value = std::move(value);
    Owner.Changed();
    return *this;
  }
  // Assignment from another type assigns in place, so that a caption set from
  // a literal or a string_view reuses the string's room instead of the heap.
  template <typename U>
  requires(!std::same_as<std::remove_cvref_t<U>, T> &&
           !std::same_as<std::remove_cvref_t<U>, TProperty> &&
           std::is_assignable_v<T&, U&&>) TProperty&
  operator=(U&& value) {
    Value = std::forward<U>(value);
    Owner.Changed();
    return *this;
  }
  operator const T&() const { return Value; }
  const T& operator()() const { return Value; }
  const T* operator->() const { return &Value; }

 private:
  TChangeNotifier& Owner;
  T Value;
};
