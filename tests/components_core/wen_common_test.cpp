// The class layer's base: message texts and boxes, EWendalError, the suspended halt switch,
// names compared by their first ten characters, locale formats and separators, and the session.
#include "components/core/wen_common.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "components/core/wen_dataset.h"
#include "engine/dates.h"
#include "engine/engine.h"
#include "engine/utils.h"
#include "platform/core/halt.h"
#include "platform/core/locale_settings.h"

namespace components {
namespace {

// One message box caught by the hook: its text and caption, appended to shown_ in the order the
// code showed them.
struct TShownBox {
  std::string Text, Caption;
};

// Resets the engine, locale and class layer before and after each test, so globals such as
// AbortOnError, WenSession and the locale fields start the same in every test.
class WenCommonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::ResetEngine();
    platform::ResetLocaleSettings();
    ResetClassLayer();
    // The hook stands in for real message boxes: each box the tested code shows is recorded in
    // shown_ and answered with kResultOk, so no test waits for a user.
    platform::SetMessageHook([this](const std::string& text, const std::string& caption,
                                    platform::MessageIcon, platform::MessageButtons) {
      shown_.push_back({text, caption});
      return platform::kResultOk;
    });
  }
  void TearDown() override {
    // The hook's lambda captures this, so it is removed first; left installed, it would refer to a
    // fixture that no longer exists.
    platform::SetMessageHook(nullptr);
    ResetClassLayer();
    platform::ResetLocaleSettings();
    engine::ResetEngine();
  }

  std::vector<TShownBox> shown_;
};

// Each case is a string-table id, its arguments and the expected text. Surplus arguments are
// ignored, a missing one leaves its place empty ("(Field: )"), and an id not in the table gives
// "".
TEST_F(WenCommonTest, MessageTextsAreFormattedFromTheStringTable) {
  struct {
    int Id;
    std::vector<std::string> Args;
    const char* Expected;
  } const cases[] = {
      {57620, {"_Post"}, "Lock failed [_Post]"},
      {57352, {"X", "amount"}, "Invalid field type 'X' for 'amount'"},
      {57366,
       {"GetMField", "notes", "memo", "notes", "Character"},
       "'GetMField()' expects field 'notes' to be of type:\r\n'memo'.'notes' actually is: "
       "'Character'"},
      {57619, {"13/45/99"}, "Invalid Date '13/45/99' specified (Field: )"},  // missing argument
      {57349, {"surplus"}, "Field name missing"},
      {57858, {}, "false"},
      {57873, {}, "Refresh record"},
      {57345, {}, ""},  // not in the table
  };
  for (const auto& c : cases) {
    std::string got;
    // FmtLoadMsg takes a braced list, so each argument count is spelled out by hand; the default
    // branch reads five arguments, the most any case has.
    switch (c.Args.size()) {
      case 0:
        got = FmtLoadMsg(c.Id, {});
        break;
      case 1:
        got = FmtLoadMsg(c.Id, {c.Args[0]});
        break;
      case 2:
        got = FmtLoadMsg(c.Id, {c.Args[0], c.Args[1]});
        break;
      default:
        got = FmtLoadMsg(c.Id, {c.Args[0], c.Args[1], c.Args[2], c.Args[3], c.Args[4]});
    }
    // The id streamed on failure tells which case failed.
    EXPECT_EQ(got, c.Expected) << c.Id;
  }
  // FormatMsg follows printf conventions: %d takes 42, %% gives one literal percent sign and %s
  // takes "all".
  EXPECT_EQ(FormatMsg("%d%% of %s", {42, "all"}), "42% of all");
  EXPECT_EQ(LoadMsg(57364), "Database is not open");
}

TEST_F(WenCommonTest, RaiseMsgThrowsTheEnginesExceptionWithTheText) {
  // RaiseMsgFmt must not return; FAIL catches the case where nothing was thrown.
  try {
    RaiseMsgFmt(kMsgFieldNotFound, {"abc"});
    FAIL() << "no exception";
  } catch (const engine::EWendalError& e) {
    EXPECT_STREQ(e.what(), "Field 'abc' not found");
  }
  EXPECT_THROW(RaiseMsg(kMsgDataSetClosed), EWendalError);
}

// MessageMode(n) sets the mode for a nonzero n and returns the previous one. Trace: it starts at
// 2, setting 1 returns 2, setting 3 returns 1, and setting 2 returns 3. Only mode 2 shows boxes,
// and their caption is empty.
TEST_F(WenCommonTest, MessageBoxesAppearOnlyInMessageModeTwoWithoutCaption) {
  EXPECT_EQ(MessageMode(0), 2);  // 0 only reads
  ShowMsgFmt(kMsgCouldNotCreate, {"q.DBF"});
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].Text, "Could not create 'q.DBF'");
  EXPECT_EQ(shown_[0].Caption, "");

  for (uint8_t mode : {1, 3}) {
    EXPECT_EQ(MessageMode(mode), mode == 1 ? 2 : 1);
    ShowMsg(kMsgNameEmpty);
    ShowMsgFmt(kMsgLockFailed, {"_Insert"});
  }
  // Still one box: the four calls made in modes 1 and 3 showed nothing.
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(MessageMode(2), 3);
  ShowMsg(kMsgNameEmpty);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].Text, "This field cannot be left empty!");
}

// SuspendHalt and ResumeHalt each return the value the switch held before the call. SuspendHalt
// turns it off and ResumeHalt turns it back on, so the second SuspendHalt and the ResumeHalt both
// return false.
TEST_F(WenCommonTest, HaltSwitchIsSuspendedAndRestoredOnEveryPath) {
  engine::AbortOnError = true;
  EXPECT_TRUE(SuspendHalt());
  EXPECT_FALSE(engine::AbortOnError);
  EXPECT_FALSE(SuspendHalt());
  EXPECT_FALSE(ResumeHalt());
  EXPECT_TRUE(engine::AbortOnError);

  // THaltSuspension is a scope guard: its destructor restores the switch, so an exception thrown
  // out of the block still turns AbortOnError back on.
  try {
    THaltSuspension guard;
    EXPECT_FALSE(engine::AbortOnError);
    throw EWendalError("index failed");
  } catch (const EWendalError&) {
  }
  EXPECT_TRUE(engine::AbortOnError);

  // The guard restores the value it found, not a fixed true.
  engine::AbortOnError = false;  // off before: stays off
  { THaltSuspension guard; }
  EXPECT_FALSE(engine::AbortOnError);
}

// AddDataSource ignores a source already in the list. FindByName10 compares the first ten
// characters of the key and each name without regard to case, skips the source given as its second
// argument, and returns the first match in list order or nullptr.
TEST_F(WenCommonTest, FindByName10ComparesTheFirstTenCharactersIgnoringCase) {
  TWenSession session;
  TWenDataSource a, b, c;
  a.SetName("QuestionsTab1");
  b.SetName("questionsTableB");
  c.SetName("Other");
  session.AddDataSource(&a);
  session.AddDataSource(&b);
  session.AddDataSource(&c);
  session.AddDataSource(&a);  // listed once
  EXPECT_EQ(session.DataSources().size(), 3u);

  // Both a and b begin with "questionst" in some case; a is listed first, so a is returned.
  EXPECT_EQ(session.FindByName10("QUESTIONSTXYZ", nullptr), &a);  // 12 characters
  EXPECT_EQ(session.FindByName10("QuestionsTQ", &a), &b);         // never the exception
  EXPECT_EQ(session.FindByName10("other", nullptr), &c);
  // "Questions" differs from the ten-character prefix "QuestionsT", so a shorter leading part of a
  // name is not enough.
  EXPECT_EQ(session.FindByName10("Questions", nullptr), nullptr);  // only 9 characters
  EXPECT_EQ(session.FindByName10("other", &c), nullptr);
  session.RemoveDataSource(&a);
  // With a removed from the list, b is the first match.
  EXPECT_EQ(session.FindByName10("QUESTIONSTXYZ", nullptr), &b);
}

// Day, month and year directives become dd, MM and yy or yyyy. Padding flags (%e, %-d) and the %E
// and %O modifiers are dropped, and %D and %F are expanded. A month name, a missing year, a
// repeated field, an empty text or a trailing lone % all fall back to "MM/dd/yy".
TEST_F(WenCommonTest, StrftimeDateFormatsBecomeClassLibraryFormats) {
  struct {
    const char* Strftime;
    const char* Expected;
  } const cases[] = {
      {"%d.%m.%Y", "dd.MM.yyyy"},  {"%m/%d/%y", "MM/dd/yy"},   {"%Y-%m-%d", "yyyy-MM-dd"},
      {"%d/%m/%Y", "dd/MM/yyyy"},  {"%e.%m.%Y", "dd.MM.yyyy"}, {"%-d.%-m.%Y", "dd.MM.yyyy"},
      {"%D", "MM/dd/yy"},          {"%F", "yyyy-MM-dd"},       {"%Ey-%m-%d", "yy-MM-dd"},
      {"%b %d %Y", "MM/dd/yy"},  // a month name has no class-library form
      {"%d.%m.", "MM/dd/yy"},    // no year
      {"%d.%m.%Y %d", "MM/dd/yy"}, {"", "MM/dd/yy"},           {"%d.%m.%", "MM/dd/yy"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateFormatFromStrftime(c.Strftime), c.Expected) << c.Strftime;
}

TEST_F(WenCommonTest, StrftimeTimeFormatsBecomeLongTimeFormats) {
  struct {
    const char* Strftime;
    const char* Expected;
  } const cases[] = {
      {"%H:%M:%S", "hh:mm:ss"},    {"%T", "hh:mm:ss"},
      {"%r", "hh:mm:ss AP"},       {"%I:%M:%S %p", "hh:mm:ss AP"},
      {"%H.%M.%S", "hh.mm.ss"},    {"%k:%M", "h:mm"},
      {"%l:%M %P", "h:mm ap"},     {"%R", "hh:mm"},
      {"%-H:%M:%S", "hh:mm:ss"},   {"%OH:%OM", "hh:mm"},
      {"%Hh%M", "hh:mm:ss"},        // a letter of its own would read as a field
      {"%H:%M:%S %Z", "hh:mm:ss"},  // a time zone has no form here
      {"%H", "hh:mm:ss"},           // no minutes
      {"%T %H", "hh:mm:ss"},       {"", "hh:mm:ss"},
      {"%H:%M:%", "hh:mm:ss"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimeFormatFromStrftime(c.Strftime), c.Expected) << c.Strftime;

  // The literal characters become ANSI bytes, and a format with one that has none falls back.
  EXPECT_EQ(platform::Locale().LongTimeFormat, "hh:mm:ss") << "the start value";
  // The texts are date format, time format, decimal point, thousands separator and character set
  // name. The two-byte UTF-8 separator becomes the single byte that the next check expects in
  // LongTimeFormat.
  ApplyLocaleTexts({"%d.%m.%Y", "%H\xC2\xB7%M", ",", ".", "UTF-8"});
  EXPECT_EQ(platform::Locale().LongTimeFormat, "hh\xB7mm");
  // A separator with no one-byte form makes the whole time format fall back to hh:mm:ss, replacing
  // the value set just before.
  ApplyLocaleTexts({"%d.%m.%Y", "%H\xE6\x99\x82%M", ",", ".", "UTF-8"});
  EXPECT_EQ(platform::Locale().LongTimeFormat, "hh:mm:ss");
  // An empty thousands separator is accepted, and the time format is still taken from %r.
  ApplyLocaleTexts({"%m/%d/%y", "%r", ".", "", "UTF-8"});
  EXPECT_EQ(platform::Locale().LongTimeFormat, "hh:mm:ss AP");
}

// SeparatorByte(text, charset, fallback) returns the one ANSI byte the text stands for. A
// character with no such byte, a cut sequence, an empty text or two characters gives the fallback.
// In ISO-8859-1 the byte 0xA0 stands for itself; in ASCII (ANSI_X3.4-1968) it has no meaning and
// falls back.
TEST_F(WenCommonTest, SeparatorsMapToOneAnsiByte) {
  EXPECT_EQ(SeparatorByte(",", "UTF-8", '.'), ',');
  EXPECT_EQ(SeparatorByte("\xC2\xA0", "UTF-8", ','), '\xA0');   // no-break space
  EXPECT_EQ(SeparatorByte("\xE2\x80\xAF", "UTF-8", ','), ',');  // narrow no-break space
  EXPECT_EQ(SeparatorByte("\xE2\x80", "UTF-8", ','), ',');      // cut sequence
  EXPECT_EQ(SeparatorByte("", "UTF-8", ','), ',');
  EXPECT_EQ(SeparatorByte("..", "UTF-8", ','), ',');
  EXPECT_EQ(SeparatorByte("\xA0", "ISO-8859-1", ','), '\xA0');
  EXPECT_EQ(SeparatorByte("\xA0", "ANSI_X3.4-1968", ','), ',');
}

// The date separator comes from the date format and the time separator from the time format (%r
// gives ':'). An unusable thousands separator, or one equal to the decimal point, becomes the
// other of ',' and '.': ',' after '.', and '.' after ','. DateMode follows the date order: MM/dd
// gives 0, yyyy-MM-dd 1, dd/MM 2, dd-MM 3 and dd.MM 5. Century is true only for yyyy.
TEST_F(WenCommonTest, StartSettingsFollowTheLocale) {
  const char* kTime = "%H:%M:%S";
  struct {
    TLocaleTexts Texts;
    const char* Format;
    char DateSep, TimeSep, DecimalSep, ThousandSep;
    uint8_t DateMode;
    bool Century;
  } const cases[] = {
      {{"%d.%m.%Y", kTime, ",", ".", "UTF-8"}, "dd.MM.yyyy", '.', ':', ',', '.', 5, true},
      {{"%m/%d/%y", kTime, ".", "", "ANSI_X3.4-1968"}, "MM/dd/yy", '/', ':', '.', ',', 0, false},
      {{"%m/%d/%Y", "%r", ".", ",", "UTF-8"}, "MM/dd/yyyy", '/', ':', '.', ',', 0, true},
      {{"%d/%m/%y", "%H.%M.%S", ".", ",", "UTF-8"}, "dd/MM/yy", '/', '.', '.', ',', 2, false},
      // fr_FR: the narrow no-break space has no ANSI byte, and "," is the decimal separator.
      {{"%d/%m/%Y", kTime, ",", "\xE2\x80\xAF", "UTF-8"},
       "dd/MM/yyyy",
       '/',
       ':',
       ',',
       '.',
       2,
       true},
      {{"%d-%m-%Y", kTime, ",", ",", "UTF-8"}, "dd-MM-yyyy", '-', ':', ',', '.', 3, true},
      {{"%Y-%m-%d", kTime, ",", "\xC2\xA0", "UTF-8"}, "yyyy-MM-dd", '-', ':', ',', '\xA0', 1, true},
      {{"%d.%m.%Y", "%H.%M.%S", ".", ".", "UTF-8"}, "dd.MM.yyyy", '.', '.', '.', ',', 5, true},
      {{"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H\xE6\x99\x82%M\xE5\x88\x86", ".", ",",
        "UTF-8"},
       "MM/dd/yy",
       '/',
       ':',
       '.',
       ',',
       0,
       false},  // separators without an ANSI byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Texts.DateFormat + " " + c.Texts.TimeFormat);
    ApplyLocaleTexts(c.Texts);
    const platform::LocaleSettings& locale = platform::Locale();
    EXPECT_EQ(locale.ShortDateFormat, c.Format);
    EXPECT_EQ(locale.DateSeparator, c.DateSep);
    EXPECT_EQ(locale.TimeSeparator, c.TimeSep);
    EXPECT_EQ(locale.DecimalSeparator, c.DecimalSep);
    EXPECT_EQ(locale.ThousandSeparator, c.ThousandSep);
    // ApplyLocaleTexts alone changes only platform::Locale(); the engine globals checked next are
    // copied from it in this separate step.
    ApplyEngineSettingsFromLocale();
    EXPECT_EQ(engine::DateMode, c.DateMode);
    EXPECT_EQ(engine::Century, c.Century);
    EXPECT_EQ(engine::DecimalSep, c.DecimalSep);
    EXPECT_EQ(engine::GroupSep, c.ThousandSep);
  }
}

// ReadUserLocaleTexts reads the strftime-style formats and the separators of the locale named by
// the environment. Under "C" these are "%m/%d/%y", "%H:%M:%S", "." and an empty thousands
// separator.
TEST_F(WenCommonTest, UserLocaleTextsComeFromTheEnvironment) {
  setenv("LC_ALL", "C", 1);
  TLocaleTexts c = ReadUserLocaleTexts();
  EXPECT_EQ(c.DateFormat, "%m/%d/%y");
  EXPECT_EQ(c.TimeFormat, "%H:%M:%S");
  EXPECT_EQ(c.DecimalPoint, ".");
  EXPECT_EQ(c.ThousandsSep, "");
  // A locale that is not installed gives the C locale's texts.
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  TLocaleTexts missing = ReadUserLocaleTexts();
  EXPECT_EQ(missing.DateFormat, "%m/%d/%y");
  EXPECT_EQ(missing.DecimalPoint, ".");
  // setenv changed the process environment, so LC_ALL is removed again for the tests that follow.
  unsetenv("LC_ALL");
}

// InitClassLayer creates WenSession, writes TrueText and NoText and applies the locale; a second
// call keeps the same session. RunExitProcs runs the exit procedure, which frees the session and
// sets the pointer back to nullptr.
TEST_F(WenCommonTest, InitClassLayerRunsOnceAndTheExitProcedureFreesTheSession) {
  setenv("LC_ALL", "C", 1);
  // A wrong value first, so the check after InitClassLayer shows that it writes the text.
  TrueText = "x";
  EXPECT_EQ(WenSession, nullptr);
  InitClassLayer();
  TWenSession* first = WenSession;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TrueText, "true");
  EXPECT_EQ(NoText, "no");
  EXPECT_EQ(platform::Locale().ShortDateFormat, "MM/dd/yy");
  EXPECT_EQ(platform::Locale().LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(engine::DateMode, 0);
  InitClassLayer();
  EXPECT_EQ(WenSession, first);
  platform::RunExitProcs();
  EXPECT_EQ(WenSession, nullptr);
  unsetenv("LC_ALL");
}

// A component created with an owner is deleted with that owner, and deleting it directly removes
// it from the owner's list.
TEST_F(WenCommonTest, ComponentsFreeWhatTheyOwn) {
  struct TProbe : TComponent {
    TProbe(TComponent* owner, std::vector<std::string>* log, std::string name)
        : TComponent(owner), log_(log) {
      SetName(std::move(name));
    }
    ~TProbe() override { log_->push_back(GetName()); }
    std::vector<std::string>* log_;
  };
  std::vector<std::string> log;
  auto* root = new TProbe(nullptr, &log, "root");
  new TProbe(root, &log, "a");
  auto* b = new TProbe(root, &log, "b");
  new TProbe(b, &log, "b1");
  auto* c = new TProbe(root, &log, "c");
  delete c;  // leaves its owner's list
  EXPECT_EQ(root->Components().size(), 2u);
  // BeginLoading reaches owned components: b reports Loading until root->Loaded().
  root->BeginLoading();
  EXPECT_TRUE(b->Loading());
  root->Loaded();
  EXPECT_FALSE(b->Loading());
  EXPECT_FALSE(root->Designing());
  delete root;
  // "c" comes from the explicit delete. Each destructor body logs before the base frees the owned
  // components, so "root" precedes its children and "b" precedes "b1". The children are then freed
  // last-listed first: b before a.
  EXPECT_EQ(log, (std::vector<std::string>{"c", "root", "b", "b1", "a"}));
}

}  // namespace
}  // namespace components
