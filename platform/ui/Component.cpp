/*
 * Moves component state to and from stored settings, and keeps the links between owners and owned
 * components. ReadSettings and WriteSettings both ask the component afresh for its published
 * properties and binary blocks, then work through those lists. Published values pass through the
 * Apply and Get functions built by the header's templates, blocks through TBinaryReader and
 * TBinaryWriter. A failure at any level ends up as text in one TLoadResult.
 */
#include "platform/ui/Component.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

// Floats are stored as their 32-bit IEEE pattern, and bit_cast needs both types to be the same
// size.
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

// ---- binary blocks ----

bool TBinaryReader::Read(void* buffer, std::size_t count) {
  if (Failed()) return false;
  // Compared with what remains rather than by adding to Offset, so a huge count cannot wrap
  // around. Offset never passes the block's end.
  if (count > Remaining()) {
    Fail("the block ends early (" + std::to_string(count) + " bytes wanted at offset " +
         std::to_string(Offset) + " of " + std::to_string(Block.size()) + ")");
    return false;
  }
  // An empty block may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count > 0) std::memcpy(buffer, Block.data() + Offset, count);
  Offset += count;
  return true;
}

bool TBinaryReader::ReadUInt32(std::uint32_t& value) {
  std::uint8_t b[4];
  if (!Read(b, sizeof b)) return false;
  // Built by shifts, so the host's byte order does not matter: 2C 01 00 00 gives 0x12C, which is
  // 300.
  value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
          std::uint32_t{b[3]} << 24;
  return true;
}

bool TBinaryReader::ReadInt32(std::int32_t& value) {
  std::uint32_t u = 0;
  if (!ReadUInt32(u)) return false;
  value = static_cast<std::int32_t>(u);
  return true;
}

bool TBinaryReader::ReadFloat(float& value) {
  std::uint32_t u = 0;
  if (!ReadUInt32(u)) return false;
  value = std::bit_cast<float>(u);
  return true;
}

void TBinaryReader::Fail(std::string why) {
  // The first reason is kept. An empty one is replaced, because Failed tells failure by the text
  // not being empty.
  if (!Failed()) ErrorText = why.empty() ? "unreadable block" : std::move(why);
}

void TBinaryWriter::Write(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  Bytes.insert(Bytes.end(), bytes, bytes + count);
}

void TBinaryWriter::WriteUInt32(std::uint32_t value) {
  const std::uint8_t b[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  Write(b, sizeof b);
}

void TBinaryWriter::WriteInt32(std::int32_t value) {
  WriteUInt32(static_cast<std::uint32_t>(value));
}

void TBinaryWriter::WriteFloat(float value) { WriteUInt32(std::bit_cast<std::uint32_t>(value)); }

namespace ComponentDetail {

std::string TypeError(const char* expected) {
  return std::string("the stored value is not ") + expected;
}

std::string RangeError(std::int64_t value, std::int64_t low, std::int64_t high) {
  // For 300 offered to an 8-bit signed property: "the stored value 300 lies outside -128..127".
  return "the stored value " + std::to_string(value) + " lies outside " + std::to_string(low) +
         ".." + std::to_string(high);
}

}  // namespace ComponentDetail

// ---- components ----

TComponent::TComponent(TComponent* owner) : OwnerComponent(owner) {
  if (owner) {
    owner->Owned.push_back(this);
    IsDesigning = owner->IsDesigning;
  }
}

TComponent::~TComponent() {
  // Owned components live on without an owner, so their own destructors do not reach back into
  // this one.
  for (TComponent* c : Owned) c->OwnerComponent = nullptr;
  if (OwnerComponent) std::erase(OwnerComponent->Owned, this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Looks at direct children only; the first match in order of creation wins.
  for (TComponent* c : Owned)
    if (c->Name == name) return c;
  return nullptr;
}

void TComponent::SetDesigning(bool designing) {
  IsDesigning = designing;
  for (TComponent* c : Owned) c->SetDesigning(designing);
}

void TComponent::DeclareProperties(TPropertyList&) {}
void TComponent::DefineProperties(TFiler&) {}

TLoadResult TComponent::ReadSettings(const TStoredSettings& settings) {
  TPropertyList published;
  DeclareProperties(published);
  TFiler filer;
  DefineProperties(filer);

  const std::string who = Name.empty() ? std::string("component") : Name;
  // Each failing path leaves through here, so Loading cannot stay set after an error is returned.
  auto failure = [&](const std::string& property, const std::string& why) {
    IsLoading = false;
    return TLoadResult{false, who + "." + property + ": " + why};
  };

  // Check the names before any setter runs, so an unknown or repeated name
  // leaves the component untouched.
  std::set<std::string> seen;
  for (const TStoredProperty& s : settings) {
    if (!seen.insert(s.Name).second) return failure(s.Name, "stored twice");
    const bool known =
        std::ranges::any_of(published.Items(), [&](const auto& p) { return p.Name == s.Name; }) ||
        std::ranges::any_of(filer.Items(), [&](const auto& p) { return p.Name == s.Name; });
    if (!known) return failure(s.Name, "no such property");
  }
  auto stored = [&](const std::string& name) -> const TStoredValue* {
    for (const TStoredProperty& s : settings)
      if (s.Name == name) return &s.Value;
    return nullptr;
  };

  IsLoading = true;
  // Walks the declared list, not the stored one, which is what makes the setters run in
  // declaration order.
  for (const TPublishedProperty& p : published.Items()) {
    const TStoredValue* value = stored(p.Name);
    if (!value) continue;
    // Stops at the first error; setters that already ran are not undone.
    if (auto error = p.Apply(*value)) return failure(p.Name, *error);
  }
  for (const TBinaryProperty& p : filer.Items()) {
    const TStoredValue* value = stored(p.Name);
    if (!value) continue;
    const auto* block = std::get_if<TBinaryData>(value);
    if (!block) return failure(p.Name, ComponentDetail::TypeError("a block of bytes"));
    if (!p.Reader) return failure(p.Name, "cannot be read");
    TBinaryReader reader(*block);
    p.Reader(reader);
    // One check is enough because a failed reader stays failed. Bytes the reader leaves unread are
    // not an error.
    if (reader.Failed()) return failure(p.Name, reader.Error());
  }
  // Cleared before the call, so Loaded already sees Loading as false.
  IsLoading = false;
  Loaded();
  return {};
}

TStoredSettings TComponent::WriteSettings() {
  TPropertyList published;
  DeclareProperties(published);
  TFiler filer;
  DefineProperties(filer);

  TStoredSettings settings;
  for (const TPublishedProperty& p : published.Items()) {
    TStoredValue value = p.Get();
    // A skipped property comes back as whatever the constructor set, so the declared default must
    // equal that value. The comparison is exact, and both sides went through the same conversion
    // to the stored type.
    if (p.Default && *p.Default == value) continue;
    settings.push_back({p.Name, std::move(value)});
  }
  for (const TBinaryProperty& p : filer.Items()) {
    if (!p.HasData || !p.Writer) continue;
    TBinaryWriter writer;
    p.Writer(writer);
    // A writer that writes nothing still stores an empty block under its name.
    settings.push_back({p.Name, writer.Data()});
  }
  return settings;
}
