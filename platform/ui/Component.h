#pragma once
// Components and their stored settings. A component lists its published
// properties in declaration order, each with a typed setter, and may define
// named blocks of raw bytes beside them. Reading stored settings runs every
// setter while the component is Loading, in declaration order, so a setter
// sees the values declared before it; a property the settings leave out keeps
// the value the constructor gave it.
//
//   class TThing : public TComponent {
//     void DeclareProperties(TPropertyList& List) override {
//       TComponent::DeclareProperties(List);
//       List.Integer("Frequency", [this] { return FFrequency; },
//                    [this](std::int16_t v) { SetFrequency(v); }, 440);
//     }
//     void DefineProperties(TFiler& Filer) override {
//       TComponent::DefineProperties(Filer);
//       Filer.DefineBinaryProperty("Tables", [this](TBinaryReader& r) { ... },
//                                  [this](TBinaryWriter& w) { ... }, true);
//     }
//   };

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

using TBinaryData = std::vector<std::uint8_t>;

// Integers and enumeration ordinals are std::int64_t, Booleans bool, floats
// double, texts std::string, binary blocks TBinaryData.
using TStoredValue = std::variant<std::int64_t, bool, double, std::string, TBinaryData>;

struct TStoredProperty {
  std::string Name;
  TStoredValue Value;
  bool operator==(const TStoredProperty&) const = default;
};
using TStoredSettings = std::vector<TStoredProperty>;

// Reads little-endian numbers from a block. Reading past the end fails, copies
// nothing and leaves the reader failed, so a reader may read on and check once.
class TBinaryReader {
 public:
  explicit TBinaryReader(std::span<const std::uint8_t> block) : Block(block) {}
  bool Read(void* buffer, std::size_t count);
  bool ReadInt32(std::int32_t& value);
  bool ReadUInt32(std::uint32_t& value);
  bool ReadFloat(float& value);
  // For a block whose contents make no sense to the component.
  void Fail(std::string why);
  bool Failed() const { return !ErrorText.empty(); }
  const std::string& Error() const { return ErrorText; }
  std::size_t Position() const { return Offset; }
  std::size_t Remaining() const { return Block.size() - Offset; }

 private:
  std::span<const std::uint8_t> Block;
  std::size_t Offset = 0;
  std::string ErrorText;
};

class TBinaryWriter {
 public:
  void Write(const void* buffer, std::size_t count);
  void WriteInt32(std::int32_t value);
  void WriteUInt32(std::uint32_t value);
  void WriteFloat(float value);
  const TBinaryData& Data() const { return Bytes; }

 private:
  TBinaryData Bytes;
};

enum class TPropertyKind { pkInteger, pkOrdinal, pkBoolean, pkFloat, pkString, pkBinary };

struct TPublishedProperty {
  std::string Name;
  TPropertyKind Kind = TPropertyKind::pkInteger;
  // Checks the stored value and runs the setter; an error text when the value
  // does not fit the property, and then the setter is not run.
  std::function<std::optional<std::string>(const TStoredValue&)> Apply;
  std::function<TStoredValue()> Get;
  // Nothing is stored while the property holds its default; no default means
  // the property is always stored.
  std::optional<TStoredValue> Default;
};

class TPropertyList {
 public:
  // Integer properties of any width; a stored value outside the type's range
  // is refused rather than cut to fit.
  template <typename Get, typename Set, typename T = std::decay_t<std::invoke_result_t<Get&>>>
  requires std::integral<T> &&(!std::same_as<T, bool>)void Integer(
      std::string name, Get get, Set set,
      std::type_identity_t<std::optional<T>> def = std::nullopt);

  // Enumerations stored as ordinals 0..last.
  template <typename Get, typename Set, typename E = std::decay_t<std::invoke_result_t<Get&>>>
  requires std::is_enum_v<E>
  void Ordinal(std::string name, Get get, Set set, E last,
               std::type_identity_t<std::optional<E>> def = std::nullopt);

  // Booleans of any width are stored as true or false; a component that keeps
  // a 32-bit Boolean converts in its getter and setter.
  template <typename Get, typename Set>
  void Boolean(std::string name, Get get, Set set, std::optional<bool> def = std::nullopt);

  template <typename Get, typename Set, typename T = std::decay_t<std::invoke_result_t<Get&>>>
  requires std::floating_point<T>
  void Float(std::string name, Get get, Set set,
             std::type_identity_t<std::optional<T>> def = std::nullopt);

  template <typename Get, typename Set>
  void String(std::string name, Get get, Set set, std::optional<std::string> def = std::nullopt);

  const std::vector<TPublishedProperty>& Items() const { return List; }

 private:
  std::vector<TPublishedProperty> List;
};

struct TBinaryProperty {
  std::string Name;
  std::function<void(TBinaryReader&)> Reader;
  std::function<void(TBinaryWriter&)> Writer;
  bool HasData = true;  // false: nothing is written
};

class TFiler {
 public:
  void DefineBinaryProperty(std::string name, std::function<void(TBinaryReader&)> reader,
                            std::function<void(TBinaryWriter&)> writer, bool hasData) {
    List.push_back({std::move(name), std::move(reader), std::move(writer), hasData});
  }
  const std::vector<TBinaryProperty>& Items() const { return List; }

 private:
  std::vector<TBinaryProperty> List;
};

struct TLoadResult {
  bool Ok = true;
  std::string Error;  // "<component>.<property>: <why>" when not Ok
  explicit operator bool() const { return Ok; }
};

class TComponent {
 public:
  // The owner knows its components; it does not delete them, since a form
  // keeps its components as members or in smart pointers of its own. A
  // component made under a Designing owner is Designing from its start.
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;

  TComponent* Owner() const { return OwnerComponent; }
  const std::vector<TComponent*>& Components() const { return Owned; }
  TComponent* FindComponent(const std::string& name) const;

  bool Loading() const { return IsLoading; }
  bool Designing() const { return IsDesigning; }
  // For designers and tests; passes on to the owned components.
  void SetDesigning(bool designing);

  // Applies stored settings through the setters while Loading, published
  // properties first in declaration order, then the binary ones in the order
  // they were defined; the order of the table does not matter. A name the
  // component does not know, a value of the wrong type or range, a repeated
  // name or a binary block that ends early fails: the properties before it
  // are set, Loading ends and Loaded is not called.
  TLoadResult ReadSettings(const TStoredSettings& settings);
  // The settings that ReadSettings takes back: every property that is not at
  // its default, in the same order.
  TStoredSettings WriteSettings();

 protected:
  virtual void DeclareProperties(TPropertyList& List);
  virtual void DefineProperties(TFiler& Filer);
  // After the stored settings were read and Loading ended.
  virtual void Loaded() {}

 private:
  TComponent* OwnerComponent = nullptr;
  std::vector<TComponent*> Owned;
  bool IsLoading = false;
  bool IsDesigning = false;
};

// ---- templates ----

namespace ComponentDetail {
std::string TypeError(const char* expected);
std::string RangeError(std::int64_t value, std::int64_t low, std::int64_t high);
}  // namespace ComponentDetail

template <typename Get, typename Set, typename T>
requires std::integral<T> &&(!std::same_as<T, bool>)void TPropertyList::Integer(
    std::string name, Get get, Set set, std::type_identity_t<std::optional<T>> def) {
  TPublishedProperty p{std::move(name), TPropertyKind::pkInteger, {}, {}, {}};
  p.Apply = [set](const TStoredValue& v) -> std::optional<std::string> {
    const auto* i = std::get_if<std::int64_t>(&v);
    if (!i) return ComponentDetail::TypeError("an integer");
    constexpr auto low = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    constexpr auto high = std::numeric_limits<T>::max() > static_cast<std::uint64_t>(INT64_MAX)
                              ? INT64_MAX
                              : static_cast<std::int64_t>(std::numeric_limits<T>::max());
    if (*i < low || *i > high) return ComponentDetail::RangeError(*i, low, high);
    set(static_cast<T>(*i));
    return std::nullopt;
  };
  p.Get = [get]() mutable -> TStoredValue { return static_cast<std::int64_t>(get()); };
  if (def) p.Default = TStoredValue(static_cast<std::int64_t>(*def));
  List.push_back(std::move(p));
}

template <typename Get, typename Set, typename E>
requires std::is_enum_v<E>
void TPropertyList::Ordinal(std::string name, Get get, Set set, E last,
                            std::type_identity_t<std::optional<E>> def) {
  TPublishedProperty p{std::move(name), TPropertyKind::pkOrdinal, {}, {}, {}};
  const auto high = static_cast<std::int64_t>(last);
  p.Apply = [set, high](const TStoredValue& v) -> std::optional<std::string> {
    const auto* i = std::get_if<std::int64_t>(&v);
    if (!i) return ComponentDetail::TypeError("an ordinal");
    if (*i < 0 || *i > high) return ComponentDetail::RangeError(*i, 0, high);
    set(static_cast<E>(*i));
    return std::nullopt;
  };
  p.Get = [get]() mutable -> TStoredValue { return static_cast<std::int64_t>(get()); };
  if (def) p.Default = TStoredValue(static_cast<std::int64_t>(*def));
  List.push_back(std::move(p));
}

template <typename Get, typename Set>
void TPropertyList::Boolean(std::string name, Get get, Set set, std::optional<bool> def) {
  TPublishedProperty p{std::move(name), TPropertyKind::pkBoolean, {}, {}, {}};
  p.Apply = [set](const TStoredValue& v) -> std::optional<std::string> {
    const auto* b = std::get_if<bool>(&v);
    if (!b) return ComponentDetail::TypeError("a Boolean");
    set(*b);
    return std::nullopt;
  };
  p.Get = [get]() mutable -> TStoredValue { return static_cast<bool>(get()); };
  if (def) p.Default = TStoredValue(*def);
  List.push_back(std::move(p));
}

template <typename Get, typename Set, typename T>
requires std::floating_point<T>
void TPropertyList::Float(std::string name, Get get, Set set,
                          std::type_identity_t<std::optional<T>> def) {
  TPublishedProperty p{std::move(name), TPropertyKind::pkFloat, {}, {}, {}};
  p.Apply = [set](const TStoredValue& v) -> std::optional<std::string> {
    // A whole number is taken as the same floating-point value.
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      set(static_cast<T>(*i));
      return std::nullopt;
    }
    const auto* d = std::get_if<double>(&v);
    if (!d) return ComponentDetail::TypeError("a floating-point number");
    set(static_cast<T>(*d));
    return std::nullopt;
  };
  p.Get = [get]() mutable -> TStoredValue { return static_cast<double>(get()); };
  if (def) p.Default = TStoredValue(static_cast<double>(*def));
  List.push_back(std::move(p));
}

template <typename Get, typename Set>
void TPropertyList::String(std::string name, Get get, Set set, std::optional<std::string> def) {
  TPublishedProperty p{std::move(name), TPropertyKind::pkString, {}, {}, {}};
  p.Apply = [set](const TStoredValue& v) -> std::optional<std::string> {
    const auto* s = std::get_if<std::string>(&v);
    if (!s) return ComponentDetail::TypeError("a text");
    set(*s);
    return std::nullopt;
  };
  p.Get = [get]() mutable -> TStoredValue { return std::string(get()); };
  if (def) p.Default = TStoredValue(std::move(*def));
  List.push_back(std::move(p));
}
