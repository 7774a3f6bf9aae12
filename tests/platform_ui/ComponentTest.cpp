/*
 * Checks how a component's declared properties are loaded from and written to stored settings,
 * using a small component that records each setter call. Settings go in as name and value pairs,
 * the setters run in declaration order while Loading holds, and Loaded follows a successful read.
 * Writing goes the other way and leaves out values equal to their declared default. The remaining
 * tests cover the byte reader and writer under the raw blocks, the links between owner and owned
 * components, and the replaceable message box handler.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/ui/Component.h"
#include "platform/ui/Dialogs.h"

namespace {

// Settings store the ordinal, so 2 means shDark and reordering the values would change what stored
// data means.
enum class TShade : std::uint8_t { shLight, shMid, shDark };

// Shaped like a component with clamping setters, a setter that depends on an
// earlier one, and a block of raw bytes read last.
class TThing : public TComponent {
 public:
  using TComponent::TComponent;

  std::int16_t Level = 10;
  TShade Shade = TShade::shLight;
  std::int32_t Flag = -1;  // 32-bit Boolean, true as all bits set
  float Ratio = 0.5f;
  std::string Label = "none";
  std::int16_t Row = 0;
  std::array<std::int32_t, 3> Table{1, 2, 3};

  std::vector<std::string> Calls;  // setter name and whether Loading held
  int LoadedCalls = 0;
  // Starts true so that the test's check for false also fails when Loaded never runs.
  bool LoadingInLoaded = true;

 protected:
  // The order of these calls is the order in which the setters run on loading, whatever the order
  // of the stored settings.
  void DeclareProperties(TPropertyList& List) override {
    TComponent::DeclareProperties(List);
    List.Integer(
        "Level", [this] { return Level; },
        [this](std::int16_t v) {
          Note("Level");
          Level = std::clamp<std::int16_t>(v, 0, 100);
        },
        10);
    // The highest value comes before the default here, which gives the accepted range 0..2 named
    // in the error text.
    List.Ordinal(
        "Shade", [this] { return Shade; },
        [this](TShade v) {
          Note("Shade");
          Shade = v;
        },
        TShade::shDark, TShade::shLight);
    List.Boolean(
        "Flag", [this] { return Flag != 0; },
        [this](bool v) {
          Note("Flag");
          Flag = v ? -1 : 0;
        },
        true);
    // No default is given, so Ratio is written even when it still holds its initial 0.5.
    List.Float(
        "Ratio", [this] { return Ratio; },
        [this](float v) {
          Note("Ratio");
          Ratio = v;
        });
    List.String(
        "Label", [this] { return Label; },
        [this](const std::string& v) {
          Note("Label");
          Label = v;
        },
        "none");
    // Writes the row chosen by Level, so it must come after Level.
    List.Integer(
        "Row", [this] { return Row; },
        [this](std::int16_t v) {
          Note("Row");
          Row = v;
          // The index stays in 0..2 because Level's setter clamps to 0..100; a negative Level
          // assigned directly would give a negative remainder and an index far outside the table.
          Table[static_cast<std::size_t>(Level % 3)] = v;
        },
        0);
  }
  void DefineProperties(TFiler& Filer) override {
    TComponent::DefineProperties(Filer);
    Filer.DefineBinaryProperty(
        "TableData",
        [this](TBinaryReader& r) {
          Note("TableData");
          // The first word is the highest row index, not a count: 1 is followed by two values and
          // leaves the third row alone. Values past the third row are not read.
          std::int32_t n = 0;
          if (!r.ReadInt32(n) || n < 0) return;
          for (std::int32_t i = 0; i <= n && i < 3; ++i)
            if (!r.ReadInt32(Table[static_cast<std::size_t>(i)])) return;
        },
        [this](TBinaryWriter& w) {
          // The three rows have highest index 2, matching what the reading side expects.
          w.WriteInt32(2);
          for (std::int32_t v : Table) w.WriteInt32(v);
        },
        true);
  }
  void Loaded() override {
    ++LoadedCalls;
    LoadingInLoaded = Loading();
  }

 private:
  void Note(const std::string& name) {
    // The suffix appears only outside loading, so comparing Calls with plain names also proves
    // that Loading held during each setter.
    Calls.push_back(name + (Loading() ? "" : " (not loading)"));
  }
};

// Packs 32-bit words the way the writer does, so a block can be given as its highest index
// followed by the row values.
TBinaryData Block(std::initializer_list<std::int32_t> words) {
  TBinaryWriter w;
  for (std::int32_t v : words) w.WriteInt32(v);
  return w.Data();
}

TEST(Component, StoredSettingsRunTheSettersInDeclarationOrderWhileLoading) {
  TThing thing;
  thing.Name = "Thing";
  // Deliberately out of declaration order: the block first, Row before Level.
  const TStoredSettings settings = {{"TableData", Block({1, 7, 8})},
                                    {"Row", std::int64_t{42}},
                                    {"Label", "lab"},
                                    {"Flag", false},
                                    {"Level", 250},
                                    {"Shade", 2}};
  const TLoadResult result = thing.ReadSettings(settings);
  ASSERT_TRUE(result) << result.Error;
  EXPECT_EQ(thing.Calls,
            (std::vector<std::string>{"Level", "Shade", "Flag", "Label", "Row", "TableData"}));
  EXPECT_EQ(thing.Level, 100);  // through the clamping setter
  EXPECT_EQ(thing.Shade, TShade::shDark);
  EXPECT_EQ(thing.Flag, 0);
  EXPECT_EQ(thing.Label, "lab");
  // Row went into the row Level chose (100 % 3 = 1), then the block replaced rows 0 and 1.
  EXPECT_EQ(thing.Table, (std::array<std::int32_t, 3>{7, 8, 3}));
  EXPECT_FALSE(thing.Loading());
  EXPECT_EQ(thing.LoadedCalls, 1);
  EXPECT_FALSE(thing.LoadingInLoaded);
  EXPECT_FLOAT_EQ(thing.Ratio, 0.5f);  // absent: keeps its default

  TThing whole;
  // A whole number is accepted for a floating-point property; the text "0.5" is refused in the bad
  // settings below.
  ASSERT_TRUE(whole.ReadSettings({{"Ratio", 2}}));
  EXPECT_EQ(whole.Ratio, 2.0f);
}

TEST(Component, WrittenSettingsLeaveOutDefaultsAndReadBackTheSame) {
  TThing source;
  EXPECT_EQ(source.WriteSettings(),
            (TStoredSettings{{"Ratio", 0.5}, {"TableData", Block({2, 1, 2, 3})}}));

  source.Level = 7;
  source.Flag = 0;
  source.Ratio = 1.25f;
  source.Table = {-4, 5, 6};
  const TStoredSettings written = source.WriteSettings();
  TThing copy;
  ASSERT_TRUE(copy.ReadSettings(written));
  EXPECT_EQ(copy.Level, 7);
  EXPECT_EQ(copy.Flag, 0);
  EXPECT_FLOAT_EQ(copy.Ratio, 1.25f);
  EXPECT_EQ(copy.Table, source.Table);
  // Writing the copy again also compares properties not checked one by one, such as Label and Row.
  EXPECT_EQ(copy.WriteSettings(), written);
}

TEST(Component, BadSettingsFailWithATextAndEndLoading) {
  struct Case {
    const char* What;
    TStoredSettings Settings;
    const char* ErrorHas;
    // Counts entries in Calls. A block that ends early still counts, since its reader notes the
    // name before reading: Level plus TableData gives 2. An unknown or repeated name gives 0
    // although the Level beside it is valid, so those are found before a setter runs.
    std::size_t SettersRun;
  };
  const Case cases[] = {
      {"block ends early",
       {{"Level", 5}, {"TableData", Block({2, 9})}},
       "Thing.TableData: the block ends early",
       2},
      {"empty block", {{"TableData", TBinaryData{}}}, "ends early", 1},
      {"unknown name", {{"Level", 5}, {"Colour", 1}}, "Thing.Colour: no such property", 0},
      {"repeated name", {{"Level", 5}, {"Level", 6}}, "stored twice", 0},
      {"wrong type", {{"Label", 3}}, "Thing.Label: the stored value is not a text", 0},
      {"outside the type", {{"Level", 40000}}, "40000 lies outside -32768..32767", 0},
      {"ordinal too big", {{"Shade", 3}}, "outside 0..2", 0},
      {"ordinal negative", {{"Shade", -1}}, "outside 0..2", 0},
      {"block as integer", {{"TableData", 4}}, "not a block of bytes", 0},
      {"text as float", {{"Ratio", "0.5"}}, "not a floating-point number", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TThing thing;
    thing.Name = "Thing";
    const TLoadResult result = thing.ReadSettings(c.Settings);
    EXPECT_FALSE(result);
    EXPECT_NE(result.Error.find(c.ErrorHas), std::string::npos) << result.Error;
    EXPECT_EQ(thing.Calls.size(), c.SettersRun);
    EXPECT_FALSE(thing.Loading());
    // A failed read ends loading but does not report the component as loaded.
    EXPECT_EQ(thing.LoadedCalls, 0);
  }
}

TEST(Component, ReaderFailsOnceAndStaysFailed) {
  // Four bytes make the number 1, and one byte is left, too few for a second number.
  const TBinaryData bytes{1, 0, 0, 0, 0xFF};
  TBinaryReader r(bytes);
  std::int32_t v = 0;
  EXPECT_TRUE(r.ReadInt32(v));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(r.ReadInt32(v));
  EXPECT_EQ(v, 1);  // nothing copied
  std::uint8_t b = 0;
  EXPECT_FALSE(r.Read(&b, 1));  // the byte that is left is not handed out after a failure
  EXPECT_TRUE(r.Failed());
}

TEST(Component, LittleEndianNumbers) {
  TBinaryWriter w;
  w.WriteInt32(-2);
  w.WriteFloat(0.5f);
  EXPECT_EQ(w.Data(), (TBinaryData{0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x3F}));
  TBinaryReader r(w.Data());
  std::int32_t i = 0;
  float f = 0;
  // The reads must follow the order of the writes, since the block carries no type marks; && keeps
  // that order.
  ASSERT_TRUE(r.ReadInt32(i) && r.ReadFloat(f));
  EXPECT_EQ(i, -2);
  EXPECT_EQ(f, 0.5f);
}

TEST(Component, OwnerKnowsItsComponentsAndPassesOnDesigning) {
  TComponent form;
  form.SetDesigning(true);
  // Created after the form was set to designing, so the flag has to be taken over at construction;
  // the later change to false has to reach components that already exist.
  auto first = std::make_unique<TThing>(&form);
  first->Name = "First";
  {
    // Lives only in this block, so the lookup after it shows that destruction removes a component
    // from its owner's list.
    TThing second(&form);
    second.Name = "Second";
    EXPECT_TRUE(second.Designing());
    EXPECT_EQ(form.Components().size(), 2u);
    EXPECT_EQ(form.FindComponent("Second"), &second);
  }
  EXPECT_EQ(form.FindComponent("Second"), nullptr);
  EXPECT_EQ(first->Owner(), &form);
  form.SetDesigning(false);
  EXPECT_FALSE(first->Designing());
  TThing orphan;
  EXPECT_FALSE(orphan.Designing());
}

TEST(Component, OwnedComponentOutlivingItsOwnerForgetsIt) {
  std::unique_ptr<TThing> thing;
  {
    TComponent form;
    // The form dies first here. It must clear the owner pointer without deleting the component,
    // which the unique_ptr still owns.
    thing = std::make_unique<TThing>(&form);
  }
  EXPECT_EQ(thing->Owner(), nullptr);
}

TEST(Dialogs, MessageBoxGoesToTheInstalledHandler) {
  std::string text, caption;
  UINT type = 0;
  // The handler refers to locals of this test, so the previous one has to be put back before they
  // go out of scope.
  auto previous =
      SetMessageBoxHandler([&](HWND, const std::string& t, const std::string& c, UINT ty) {
        text = t;
        caption = c;
        type = ty;
        return IDOK;
      });
  EXPECT_EQ(MessageBoxA(0, "Value must be between 20 and 20000", "Error", MB_ICONERROR), IDOK);
  EXPECT_EQ(text, "Value must be between 20 and 20000");
  EXPECT_EQ(caption, "Error");
  EXPECT_EQ(type, MB_ICONERROR);
  // The text is not empty from the call before, so finding it empty shows that the handler ran and
  // received a null text as an empty string.
  MessageBoxA(0, nullptr, nullptr, MB_OK);
  EXPECT_EQ(text, "");
  SetMessageBoxHandler(previous);
}

}  // namespace
