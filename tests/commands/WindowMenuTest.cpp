// The window's menu: every entry is a console line, chosen by its own key,
// and its mark follows the meter's state.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "commands/ConsoleCommands.h"
#include "commands/WindowMenu.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Words.h"

namespace {

using namespace wintest;

// Drives the window's menu on a started form that shows a reading, and checks which console lines
// the entries send and which entries carry a mark. SetUp fills Run with two callbacks, one that
// records a line in Sent and runs it on the form, one that keeps the sweep's file name. Menu()
// builds the menu anew at each call, so Checked reads the marks as they are at that moment, and a
// test that only wants the text sent can replace Run.Line before it chooses. Dialog answers come
// from handlers that the tests install and TearDown removes.
class WindowMenu : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    AddGoodLines();
    Form = &Start();
    ShowAReading(*Form);
    Run.Line = [this](const std::string& line) {
      Sent.push_back(line);
      RunConsoleCommand(*Form, line);
    };
    Run.SweepOutput = [this](const std::string& csv) { SweepFile = csv; };
  }
  void TearDown() override {
    // The handlers are not part of the fixture, and some capture a test's local variables by
    // reference, so they must not outlive the test that set them.
    SetAskFieldsHandler(nullptr);
    SetAskFileHandler(nullptr);
    WindowTest::TearDown();
  }
  TMenu Menu() const { return MeterMenu(*Form, Run); }
  void Choose(const std::string& key) {
    // The menu is held in a local because the entry found is a pointer into it.
    const TMenu menu = Menu();
    const TMenuEntry* entry = MenuEntryForKey(menu, key);
    // A failed ASSERT leaves only Choose, not the test that called it; the return keeps a null
    // entry from being used.
    ASSERT_NE(entry, nullptr) << key;
    entry->Action();
  }
  // The entry of that caption, in submenus too.
  static const TMenuEntry* Entry(const TMenu& menu, const std::string& path) {
    // The path is split at its first slash and the rest is looked up in that submenu:
    // "model/series" finds "model" here, then "series" among its Items.
    const auto slash = path.find('/');
    for (const TMenuEntry& e : menu) {
      if (slash == std::string::npos && e.Caption == path) return &e;
      if (slash != std::string::npos && e.Caption == path.substr(0, slash))
        return Entry(e.Items, path.substr(slash + 1));
    }
    return nullptr;
  }
  bool Checked(const std::string& path) const {
    const TMenu menu = Menu();
    const TMenuEntry* e = Entry(menu, path);
    // A path that matches no entry reads as unchecked.
    return e && e->Checked;
  }

  TMainForm* Form = nullptr;
  TMenuRun Run;
  std::vector<std::string> Sent;
  // Starts as a word no test expects, so a callback that never ran shows up in the comparison.
  std::string SweepFile = "unset";
};

// Collects the entries without a submenu, depth first in menu order. The pointers lead into the
// menu passed in, which must outlive them.
void Leaves(const TMenu& menu, std::vector<const TMenuEntry*>& out) {
  for (const TMenuEntry& e : menu)
    if (e.Items.empty())
      out.push_back(&e);
    else
      Leaves(e.Items, out);
}

// Each entry has a key of its own, and what it sends is a console word: the
// menu has no setting of its own to drift from the console's.
TEST_F(WindowMenu, EveryEntryHasItsOwnKeyAndSendsAConsoleWord) {
  // Accepts every dialog with its fields as proposed, since a cancelled one would send no line and
  // the count below would fall short.
  SetAskFieldsHandler([](const std::string&, std::vector<TAskedField>&) { return true; });
  SetAskFileHandler([](const std::string&, const std::string&, const std::string&) {
    return std::optional<std::string>("run.csv");
  });
  const TMenu menu = Menu();
  std::vector<const TMenuEntry*> leaves;
  Leaves(menu, leaves);
  std::set<std::string> keys;
  for (const TMenuEntry* e : leaves) {
    EXPECT_FALSE(e->Key.empty()) << e->Caption;
    EXPECT_TRUE(keys.insert(e->Key).second) << "key used twice: " << e->Key;
    // Compares addresses, so the lookup has to return this very entry in the same menu.
    EXPECT_EQ(MenuEntryForKey(menu, e->Key), e) << e->Key;
  }
  // quit last: it closes the form.
  Run.Line = [this](const std::string& line) { Sent.push_back(line); };
  for (const TMenuEntry* e : leaves) e->Action();
  ASSERT_EQ(Sent.size(), leaves.size());
  for (const std::string& line : Sent) {
    const std::string word = Lower(SplitLine(line).Word);
    bool known = false;
    for (const auto& c : ConsoleCommandList()) known = known || c.Word() == word;
    EXPECT_TRUE(known) << line;
  }
}

// The cases run in order on one form and each line really takes effect, so a later case can move
// the mark an earlier one set.
TEST_F(WindowMenu, AKeyRunsTheEntryAndItsMarkFollows) {
  const struct {
    const char* Key;
    const char* Line;
    const char* Checked;
  } cases[] = {
      {"l", "l", "L"},
      {"r", "r", "R"},
      {"s", "model series", "model/series"},
      {"m", "model auto", "model/auto"},
      {"p", "model parallel", "model/parallel"},
      {"1", "frequency 100", "test frequency/100 Hz"},
      {"a", "frequency auto", "test frequency/auto"},
      {"d", "frequency default", "test frequency/default"},
      {"Shift+h", "reference 100", "reference/100 ohm"},
      {"Shift+k", "reference 10000", "reference/10 kOhm"},
      {"Shift+4", "average 4", "averaging/4"},
      {"Shift+a", "average auto", "averaging/auto"},
      {"Shift+0", "average off", "averaging/off"},
      {"h", "hold", "hold"},
      {"Shift+d", "diagnostics", "diagnostics"},
  };
  for (const auto& c : cases) {
    Sent.clear();
    Choose(c.Key);
    EXPECT_EQ(Sent, std::vector<std::string>{c.Line}) << c.Key;
    EXPECT_TRUE(Checked(c.Checked)) << c.Key;
  }
  // "model parallel" came after "model series", and "frequency default" after "frequency auto", so
  // the earlier marks must have gone.
  EXPECT_FALSE(Checked("model/series"));
  EXPECT_FALSE(Checked("test frequency/auto"));
}

// The entries without a mark: each key sends its line and nothing else.
TEST_F(WindowMenu, AKeyWithoutAMarkSendsItsLine) {
  const struct {
    const char* Key;
    const char* Line;
  } cases[] = {
      {"Shift+x", "calibrate cancel"},
      {"Shift+g", "log off"},
      {"Shift+w", "stop"},
      {"Shift+f", "fit"},
      {"F1", "help"},
  };
  // Lines are only recorded from here on, so "stop" and the others do not act on the form.
  Run.Line = [this](const std::string& line) { Sent.push_back(line); };
  for (const auto& c : cases) {
    Sent.clear();
    Choose(c.Key);
    EXPECT_EQ(Sent, std::vector<std::string>{c.Line}) << c.Key;
  }
}

// A value asked for goes out as the console word with it; a cancel sends
// nothing. A value the engine refuses is the engine's to refuse.
TEST_F(WindowMenu, OtherAsksThenSendsOrNothing) {
  std::string answer;
  SetAskFieldsHandler([&answer](const std::string&, std::vector<TAskedField>& fields) {
    if (answer.empty()) return false;
    fields.at(0).Value = answer;
    return true;
  });
  // The answer is still empty, so the handler returns false and both dialogs count as cancelled.
  Choose("o");
  Choose("Shift+e");
  EXPECT_TRUE(Sent.empty());
  answer = "441";
  Choose("o");
  answer = "470";
  Choose("Shift+e");
  EXPECT_EQ(Sent, (std::vector<std::string>{"frequency 441", "reference 470"}));
  EXPECT_TRUE(Checked("test frequency/other..."));
  EXPECT_TRUE(Checked("reference/other..."));
}

TEST_F(WindowMenu, SweepDialogSendsTheRangeAndNamesTheFile) {
  std::vector<TAskedField> shown;
  SetAskFieldsHandler([&shown](const std::string&, std::vector<TAskedField>& fields) {
    // Copies the fields before overwriting them, so the test can check the proposed values as well
    // as what becomes of the typed ones.
    shown = fields;
    fields.at(0).Value = "100";
    fields.at(1).Value = "1k";
    fields.at(2).Value = "10";
    fields.at(3).Value = "part.csv";
    return true;
  });
  Run.Line = [this](const std::string& line) { Sent.push_back(line); };
  Choose("w");
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].Value, "20");
  EXPECT_EQ(shown[1].Value, "20000");
  EXPECT_EQ(shown[2].Value, "60");
  // The range goes out as typed, "1k" included, while the file name travels through SweepOutput
  // and not in the line.
  EXPECT_EQ(Sent, std::vector<std::string>{"sweep 100:1k:10"});
  EXPECT_EQ(SweepFile, "part.csv");
}

}  // namespace
