#pragma once
// A published property of a component: read and assigned like a field,
//   ToneGen.Frequency = 980;  if (ToneGen.LeftVolume < 100) ...
// while every assignment runs the component's setter, which clamps the value
// and raises whatever the change makes stale. Only the owner stores the value.

template <typename Owner, typename T, void (Owner::*Setter)(T)>
class TSetterProperty {
 public:
  TSetterProperty(Owner& owner, T initial) : Component(owner), Value(initial) {}
  TSetterProperty(const TSetterProperty&) = delete;
  TSetterProperty& operator=(const TSetterProperty&) = delete;

  TSetterProperty& operator=(T value) {
    (Component.*Setter)(value);
    return *this;
  }
  operator T() const { return Value; }
  T operator()() const { return Value; }

 private:
  friend Owner;
  Owner& Component;
  T Value;
};
