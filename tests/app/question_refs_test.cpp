// The question window's answers and references, the book jump through a recording key sender,
// the help book, the clipboard copies, the notes and Start Over.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeySequence>
#include <QListWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/notes_window.h"
#include "app/question_window.h"
#include "app/start_window.h"
#include "components/gui/send_keys.h"
#include "engine/engine.h"
#include "platform/core/code_pages.h"
#include "platform/core/language.h"
#include "platform/gui/application.h"
#include "tests/app/app_fixture.h"
#include "tests/support/qt_test_main.h"
#include "tests/support/recording_key_backend.h"

namespace testing_support {
namespace {

using components::TKeyEvent;

// One topic of a record: its name, help context and page; an empty name leaves it out.
struct Topic {
  // An empty name makes RefsRow skip this topic, so none of its three fields is written to the
  // record.
  std::string name;
  // Stored under TOPnHELP, where n is the topic's 1-based place in the array.
  int help = 0;
  // Stored under TOPnACROPG; the book jump types it into the viewer's Go To Page window.
  int page = 0;
};

// Builds a four-answer record keyed "AC", which makes answers A and C the correct ones, as the
// "Y-Y--" colouring below shows. Chapter and explanation are written only when given, so the
// defaults give a record without either field.
samples::QuestionRecord RefsRow(const std::array<Topic, 3>& topics, const std::string& chapter = "",
                                const std::string& feedback = "") {
  samples::QuestionRecord row =
      QuestionItemRow({"Answer A", "Answer B", "Answer C", "Answer D"}, "AC");
  row.memos["QUESTION"] = {"Which lights?"};
  // Index i fills the fields numbered i+1: topics[0] goes to TOPIC1, TOP1HELP and TOP1ACROPG.
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    // The skip comes before any field is set, so an unnamed topic leaves no empty TOPICn text
    // behind.
    if (topics[i].name.empty()) continue;
    row.texts["TOPIC" + n] = topics[i].name;
    row.numbers["TOP" + n + "HELP"] = topics[i].help;
    row.numbers["TOP" + n + "ACROPG"] = topics[i].page;
  }
  if (!chapter.empty()) row.texts["CHAPTER"] = chapter;
  if (!feedback.empty()) row.memos["FEEDBACK"] = {feedback};
  return row;
}

// Only the second topic: line 0 of the list shows it, with its own help context and page.
samples::QuestionRecord SecondTopicOnly() {
  // Help context 12 and page 3 are what later tests expect: "12" reaches the Help call, and the
  // key '3' reaches the Go To Page window.
  return RefsRow({Topic{"", 0, 0}, Topic{"Lights at night", 12, 3}, Topic{"", 0, 0}});
}

// A key event is a press flag and a keysym; Down presses, Up releases.
TKeyEvent Down(uint32_t k) { return {true, k}; }
TKeyEvent Up(uint32_t k) { return {false, k}; }

class QuestionRefsTest : public AppTest {
 protected:
  // Valid only once a start helper has created the question window in the context.
  app::TQuestions& Window() { return *context_->Questions; }
  // The window's key sender on the recording backend; the viewer's window is there, and its
  // Go To Page window opens on Ctrl+5 when `dialog` is set.
  void RecordKeys(const std::string& title, bool dialog) {
    // The backend's window search matches this title; in the expected key lists the matched viewer
    // window is handle 42.
    keys_.window_title = title;
    if (dialog) {
      // Ctrl+5 is the viewer's Go To Page key, so when '5' is pressed the callback adds the dialog
      // as handle 43 and the page keys that follow go there. Without `dialog` no such window ever
      // appears.
      keys_.on_key = [this](uint32_t keysym, bool press) {
        if (keysym == '5' && press) keys_.windows["Go To Page"] = 43;
      };
    }
    // Each call replaces the window's key sender, so it must come after the question window
    // exists.
    Window().KeySender = std::make_unique<components::TSendKeys>(&keys_);
  }
  QStringList ShellOpenArgs() {
    // Anything other than a single call becomes a list naming the call count, so a failed
    // comparison shows how many calls there were.
    const auto calls = services_->CallsOf("ShellOpen");
    return calls.size() == 1 ? calls[0].args
                             : QStringList{"ShellOpen calls:", QString::number(calls.size())};
  }
  std::vector<std::string> Lines(QListWidget* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
  }

  // keys_ is not rebuilt by TearDown and SetUp, so the looping tests clear its sent keys, windows
  // and active handle themselves.
  RecordingBackend keys_;  // outlives the windows' key sender
};

TEST_F(QuestionRefsTest, TheMenusCarryTheirShortcutsAndTheClipboardEditIsHidden) {
  QuestionStart({RefsRow({})});
  app::TQuestions& w = Window();
  const std::vector<std::pair<QString, QString>> menus = {{"&File", "E&xit"},
                                                          {"&Edit", "Copy"},
                                                          {"&Edit", "Copy Question to Clipboard"},
                                                          {"&Options", "&Open Notes"},
                                                          {"&Options", "Start Over"}};
  std::vector<std::pair<QString, QString>> found;
  // Pairs each top-level menu's text with each of its items' texts in order, so the comparison
  // checks both the items and their order.
  for (QAction* menu : w.MainMenu->actions()) {
    for (QAction* item : menu->menu()->actions()) found.emplace_back(menu->text(), item->text());
  }
  EXPECT_EQ(found, menus);
  EXPECT_EQ(w.CopyItem->shortcut(), QKeySequence("Ctrl+C"));
  EXPECT_EQ(w.CopyQuestionItem->shortcut(), QKeySequence("Ctrl+B"));
  EXPECT_TRUE(w.OpenNotesItem->shortcut().isEmpty());
  EXPECT_TRUE(w.StartOverItem->shortcut().isEmpty());
  // The clipboard edit sits at a fixed place on the form but stays hidden.
  EXPECT_EQ(w.ClipboardText->geometry(), QRect(16, 96, 601, 89));
  EXPECT_TRUE(w.ClipboardText->isHidden());
}

TEST_F(QuestionRefsTest, ShowAnswersColoursTheCorrectAnswersAndShowsAnExplanationOnly) {
  QuestionStart({RefsRow({}, "", "Both lights are right."), RefsRow({})});
  app::TQuestions& w = Window();
  QTextEdit* const edits[] = {w.AnswerEdits[0], w.AnswerEdits[1], w.AnswerEdits[2],
                              w.AnswerEdits[3], w.AnswerEdits[4]};
  // One mark per edit, Y for a yellow background; there are five edits for four answers, so the
  // fifth stays '-'.
  auto colours = [&] {
    std::string marks;
    for (QTextEdit* edit : edits)
      marks += edit->palette().color(QPalette::Base) == QColor(255, 255, 0) ? 'Y' : '-';
    return marks;
  };
  w.ShowAnswersBtn->click();
  EXPECT_EQ(colours(), "Y-Y--") << "checka and checkc";
  EXPECT_FALSE(w.FeedBackEdit->isHidden());
  EXPECT_EQ(w.FeedBackEdit->toPlainText(), "Both lights are right.");
  EXPECT_TRUE(w.TopicList->isHidden() && w.ChapterRef->isHidden() && w.GoToBtn->isHidden());

  // Moving to the second record clears the colours; that record has no explanation, so showing
  // answers again keeps the explanation hidden.
  w.QuestionTable->Go(2);
  EXPECT_EQ(colours(), "-----") << "a move whitens them";
  w.ShowAnswersBtn->click();
  EXPECT_TRUE(w.FeedBackEdit->isHidden()) << "an empty explanation";
}

TEST_F(QuestionRefsTest, ReferencesShowTheChapterOrTheTopicList) {
  struct Case {
    std::string show_chapter, show_links;
    samples::QuestionRecord row;
    bool chapter, list;
    std::vector<std::string> lines;
    const char* name;
  };
  const Topic none;
  const Case cases[] = {
      {"1", "0", RefsRow({Topic{"Signals", 1, 2}}, "Chapter 2"), true, false, {}, "chapter only"},
      {"1", "0", RefsRow({}), true, false, {}, "the chapter even when empty"},
      {"1",
       "1",
       RefsRow({Topic{"Signals", 1, 2}}, "Chapter 2"),
       false,
       true,
       {"Signals"},
       "the list takes the chapter's place"},
      {"1", "1", RefsRow({}, "Chapter 2"), false, false, {}, "no topic: nothing"},
      {"0",
       "1",
       RefsRow({Topic{"Signals", 1, 2}, none, Topic{"Lamps", 3, 4}}),
       false,
       true,
       {"Signals", "Lamps"},
       "empty topics are left out"},
  };
  // Each case starts from a fresh fixture, because the definition's show_chapter and show_links
  // are read when the test opens.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TestDefinition def;
    def.show_chapter = c.show_chapter;
    def.show_links = c.show_links;
    RefsStart("practice", def, {c.row});
    app::TQuestions& w = Window();
    // The references button is checked only after the answers are shown.
    w.ShowAnswersBtn->click();
    ASSERT_FALSE(w.ShowRefsBtn->isHidden());
    w.ShowRefsBtn->click();
    EXPECT_EQ(!w.ChapterRef->isHidden(), c.chapter);
    EXPECT_EQ(!w.TopicList->isHidden(), c.list);
    EXPECT_EQ(!w.GoToBtn->isHidden(), c.list);
    EXPECT_TRUE(w.FeedBackEdit->isHidden());
    EXPECT_EQ(Lines(w.TopicList), c.lines);
    if (c.list) {
      EXPECT_EQ(w.TopicList->currentRow(), 0);
      EXPECT_EQ(w.TopicOfLine(0), 1);
    }
  }
}

TEST_F(QuestionRefsTest, TheBookJumpTypesIntoTheViewerAndItsGoToPageWindowOnly) {
  RefsStart("practice", {}, {SecondTopicOnly()});
  app::TQuestions& w = Window();
  // The title matches the book's name, and the dialog appears, so the whole key sequence is sent.
  RecordKeys("Acrobat Reader - [practice.pdf]", true);
  w.ShowRefsBtn->click();
  ASSERT_EQ(Lines(w.TopicList), std::vector<std::string>{"Lights at night"});
  EXPECT_EQ(w.TopicOfLine(0), 2);
  w.GoToBtn->click();
  EXPECT_EQ(ShellOpenArgs(),
            (QStringList{QString::fromStdString(folder() + "practice.pdf"), "", "", "5"}));
  // Ctrl+5 goes to the viewer (42), then the page digit '3' and Return go to the Go To Page window
  // (43).
  const std::vector<std::pair<RecordingBackend::XWindowHandle, TKeyEvent>> expected = {
      {42, Down(components::kKeyControl)},
      {42, Down('5')},
      {42, Up('5')},
      {42, Up(components::kKeyControl)},
      {43, Down('3')},
      {43, Up('3')},
      {43, Down(components::kKeyReturn)},
      {43, Up(components::kKeyReturn)}};
  EXPECT_EQ(keys_.sent, expected) << "top2acropg's page to Go To Page, after Ctrl+5 to the viewer";

  // A double click on the line jumps the same way.
  keys_.sent.clear();
  // Clearing the windows makes the callback add the dialog again on this jump.
  keys_.windows.clear();
  const QRect line = w.TopicList->visualItemRect(w.TopicList->item(0));
  // The line is pressed and released before the double click, as at the start of a user's double
  // click.
  QTest::mousePress(w.TopicList->viewport(), Qt::LeftButton, {}, line.center());
  QTest::mouseRelease(w.TopicList->viewport(), Qt::LeftButton, {}, line.center());
  QTest::mouseDClick(w.TopicList->viewport(), Qt::LeftButton, {}, line.center());
  // The double click opens the book a second time and sends the same keys.
  EXPECT_EQ(services_->CallsOf("ShellOpen").size(), 2u);
  EXPECT_EQ(keys_.sent, expected);

  // No line selected: nothing.
  w.TopicList->clearSelection();
  keys_.sent.clear();
  w.GoToBtn->click();
  // With no line selected, Go To neither opens the book nor sends keys.
  EXPECT_EQ(services_->CallsOf("ShellOpen").size(), 2u);
  EXPECT_TRUE(keys_.sent.empty());
}

TEST_F(QuestionRefsTest, NoKeysWithoutTheViewerAndNoPageWithoutItsDialog) {
  RefsStart("practice", {}, {SecondTopicOnly()});
  app::TQuestions& w = Window();
  RecordKeys("Acrobat Reader - [practice.pdf]", false);
  w.ShowRefsBtn->click();

  // When the shell cannot open the book, no viewer window is looked for.
  services_->set_shell_open_result(platform::gui::kShellFileNotFound);
  w.GoToBtn->click();
  EXPECT_EQ(services_->CallsOf("ShellOpen").size(), 1u);
  EXPECT_TRUE(keys_.calls.empty()) << "the viewer did not start: no window is looked for";

  services_->set_shell_open_result(platform::gui::kShellOk);
  // With no dialog appearing, the click still waits at least kGoToPageWaitMs before giving up on
  // the page keys.
  QElapsedTimer timer;
  timer.start();
  w.GoToBtn->click();
  EXPECT_GE(timer.elapsed(), app::TQuestions::kGoToPageWaitMs);
  EXPECT_EQ(keys_.events, (std::vector<TKeyEvent>{Down(components::kKeyControl), Down('5'), Up('5'),
                                                  Up(components::kKeyControl)}))
      << "no Go To Page window: no page keys";

  // No viewer window: no Ctrl+5, and no wait for the dialog.
  keys_.window_title = "Another window";
  keys_.events.clear();
  keys_.calls.clear();
  w.GoToBtn->click();
  // The single recorded call is the failed search; no keys and no wait follow.
  EXPECT_EQ(keys_.calls, std::vector<std::string>{"find Acrobat Reader - [practice.pdf]"});
  EXPECT_TRUE(keys_.events.empty());
}

// A page field is typed into the viewer: of its bytes only the digits, never the control
// characters, function keys or held modifiers the key sender's code gives the other bytes (the
// field's OEM bytes reach the sender as ANSI: 437 -> 1252, 866 -> 1251).
TEST_F(QuestionRefsTest, OnlyTheDigitsOfThePageFieldAreTyped) {
  struct Case {
    const char* language;
    // Raw OEM bytes stored into record 1's TOP1ACROPG, replacing the page written by RefsRow.
    std::string page;  // OEM bytes of top1acropg
    std::string digits;
    const char* name;
  };
  const Case cases[] = {
      {"en_US.UTF-8",
       "\x1B"
       "3",
       "3", "Escape would close the Go To Page box"},
      {"en_US.UTF-8",
       "1\x08"
       "2",
       "12", "Backspace"},
      {"en_US.UTF-8",
       "\x84"
       "7",
       "7", "a 1252 byte 228: F1"},
      {"en_US.UTF-8",
       "\x81"
       "4\x09",
       "4", "a 1252 byte 252: Ctrl held, and Tab"},
      {"ru_RU.UTF-8",
       "\xEC\xEE"
       "t5",
       "5", "866 bytes that press Ctrl+Alt+T"},
      {"ru_RU.UTF-8",
       "\x0D\x1B"
       "9",
       "9", "Enter before the page"},
      {"en_US.UTF-8",
       "\x1B\x84"
       "x",
       "", "no digit: the book opens without a jump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The language chooses the code pages, 437/1252 for en_US and 866/1251 for ru_RU, as the
    // comment above the test states.
    platform::SetTestLanguage(c.language);
    platform::ChooseCodePages();
    // Its destructor restores the default language and code pages at the end of each pass, also
    // when an ASSERT leaves the loop early.
    struct Western {
      ~Western() {
        platform::ClearTestLanguage();
        platform::ChooseCodePages();
      }
    } western;
    WriteTestDefinition(folder() + "practice.ini", {});
    WriteQuestionTable(folder() + "practice.dbf", {RefsRow({Topic{"Signals", 1, 0}})});
    StoreCharField(folder() + "practice.dbf", 1, "TOP1ACROPG", c.page);
    // A minimal book file, so Goto opens the book rather than reporting it missing.
    WriteFileBytes(folder() + "practice.pdf", "%PDF-1.4\n");
    CreateWindows();
    ShowAndActivate(context_->StartUp);
    RefsBeginItems({RefsRow({})}, 1);
    app::TQuestions& w = Window();
    // The recording backend outlives SetUp, so the previous case's keys, windows and active handle
    // are reset.
    keys_.sent.clear();
    keys_.windows.clear();
    keys_.active = 0;
    RecordKeys("Acrobat Reader - [practice.pdf]", true);
    w.ShowRefsBtn->click();
    w.GoToBtn->click();
    EXPECT_EQ(services_->CallsOf("ShellOpen").size(), 1u) << "the book opens in every case";
    std::vector<std::pair<RecordingBackend::XWindowHandle, TKeyEvent>> expected;
    // With no digit, not even Ctrl+5 is sent; only the book is opened.
    if (!c.digits.empty()) {
      expected = {{42, Down(components::kKeyControl)},
                  {42, Down('5')},
                  {42, Up('5')},
                  {42, Up(components::kKeyControl)}};
      for (const char digit : c.digits) {
        // Each digit is sent as its byte value to the Go To Page window.
        expected.push_back({43, Down(static_cast<uint8_t>(digit))});
        expected.push_back({43, Up(static_cast<uint8_t>(digit))});
      }
      expected.push_back({43, Down(components::kKeyReturn)});
      expected.push_back({43, Up(components::kKeyReturn)});
    }
    EXPECT_EQ(keys_.sent, expected);
  }
}

TEST_F(QuestionRefsTest, TheBookFoundUnderAnotherCaseIsTheViewersTitle) {
  RefsStart("practice", {}, {SecondTopicOnly()});
  // The book now exists only under a different case; the name found on disk is what the shell gets
  // and what the viewer's title must match.
  std::filesystem::rename(folder() + "practice.pdf", folder() + "Practice.PDF");
  RecordKeys("Acrobat Reader - [Practice.PDF]", true);
  Window().ShowRefsBtn->click();
  Window().GoToBtn->click();
  EXPECT_EQ(ShellOpenArgs()[0], QString::fromStdString(folder() + "Practice.PDF"));
  EXPECT_EQ(keys_.sent.size(), 8u);
  // The Go To Page window is the last one made active.
  EXPECT_EQ(keys_.active, 43u);
}

TEST_F(QuestionRefsTest, ABookPathOf120CharactersReachesTheShellWhole) {
  // The base is sized so that folder, base and ".pdf" make exactly 120 characters: a 30-character
  // folder gives 86 'b's.
  const std::string base(120 - folder().size() - 4, 'b');
  RefsStart(base, {}, {SecondTopicOnly()});
  RecordKeys("none", false);
  Window().ShowRefsBtn->click();
  Window().GoToBtn->click();
  // Confirms the arithmetic after the clicks and before the path is compared.
  ASSERT_EQ(folder().size() + base.size() + 4, 120u);
  EXPECT_EQ(ShellOpenArgs()[0], QString::fromStdString(folder() + base + ".pdf"));
}

// A Help format sends the book and the topic's help context to the Help call; the shell and the
// key sender stay unused.
TEST_F(QuestionRefsTest, TheHelpBookOpensAtTheTopicsContext) {
  TestDefinition def;
  def.format = "Help";
  RefsStart("practice", def, {SecondTopicOnly()});
  app::TQuestions& w = Window();
  RecordKeys("Acrobat Reader - [practice.pdf]", true);
  w.ShowRefsBtn->click();
  w.GoToBtn->click();
  auto help = services_->CallsOf("Help");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].args, (QStringList{QString::fromStdString(folder() + "practice.hlp"), "12"}));
  EXPECT_TRUE(services_->CallsOf("ShellOpen").empty());
  EXPECT_TRUE(keys_.calls.empty());

  // A failing Help call shows its message in a box; the call itself is still made and counted.
  services_->set_help_result({false, "Cannot show the help file practice.hlp"});
  services_->AnswerBox(platform::kResultOk, "Cannot show the help file practice.hlp");
  w.GoToBtn->click();
  EXPECT_EQ(services_->CallsOf("Help").size(), 2u);

  // A context that is no whole number: the conversion's box, and no help request.
  w.top2help->setText("12x");
  services_->AnswerBox(platform::kResultOk, "'12x' is not a valid integer value");
  w.GoToBtn->click();
  EXPECT_EQ(services_->CallsOf("Help").size(), 2u);
  // Every scripted box answer was used.
  EXPECT_TRUE(services_->ScriptDone());
}

// A test folder without its book: Goto names the missing file in a box and opens nothing.
TEST_F(QuestionRefsTest, GotoWithoutTheBookNamesTheMissingFile) {
  // Each format runs on its own test folder; the loop's end drops the context, services and engine
  // state in place of TearDown and SetUp.
  for (const char* format : {"Acrobat", "Help"}) {
    SCOPED_TRACE(format);
    TestDefinition def;
    def.format = format;
    RefsStart("practice", def, {SecondTopicOnly()});
    const std::string book = folder() + (def.format == "Help" ? "practice.hlp" : "practice.pdf");
    std::filesystem::remove(book);
    RecordKeys("Acrobat Reader - [practice.pdf]", true);
    Window().ShowRefsBtn->click();
    // The box must be the only service call the click makes: no open, no help and no window
    // search.
    const size_t calls_before = services_->calls().size();
    const QString text = QString::fromStdString("The book file " + book + " cannot be found.");
    services_->AnswerBox(platform::kResultOk, text);
    Window().GoToBtn->click();
    ASSERT_EQ(services_->calls().size(), calls_before + 1);
    const platform::gui::TestServices::Call& box = services_->calls().back();
    EXPECT_EQ(box.kind, "MessageBox");
    // The box's second argument is its text, naming the full path of the missing book.
    EXPECT_EQ(box.args[1], text);
    EXPECT_TRUE(keys_.calls.empty()) << "no viewer window is looked for";
    context_.reset();
    services_.reset();
    services_ = std::make_unique<platform::gui::TestServices>();
    engine::ResetEngine();
  }
}

// The formats of a rich text's characters: whether all are black and none bold.
bool BlackAndRegular(const QTextBlock& block) {
  // Walks the block's fragments; any colour other than black, or any weight above Normal, fails
  // the check. Callers check only the first block.
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextCharFormat format = it.fragment().charFormat();
    if (format.foreground().color() != QColor(Qt::black)) return false;
    if (format.fontWeight() > QFont::Normal) return false;
  }
  return true;
}

TEST_F(QuestionRefsTest, CopyPutsTheSelectionOnTheClipboardAndTheQuestionInBlackRegular) {
  QuestionStart({RefsRow({})});
  app::TQuestions& w = Window();
  // The copy acts on the focused edit's selection, so the helper both selects and focuses.
  auto select = [](QTextEdit* edit, int from, int to) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->setFocus();
  };
  struct Way {
    const char* name;
    std::function<void()> copy;
  };
  // The menu item and the edit's own Ctrl+C must give the same copy.
  const Way ways[] = {
      {"the menu", [&] { w.CopyItem->trigger(); }},
      {"the edit's Ctrl+C",
       [&] { QTest::keyClick(w.focusWidget(), Qt::Key_C, Qt::ControlModifier); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const size_t before = services_->CallsOf("SetClipboard").size();
    select(w.QuestionText, 0, 5);
    way.copy();
    auto copies = services_->CallsOf("SetClipboard");
    ASSERT_EQ(copies.size(), before + 1);
    // args[0] is the plain text and args[1] the HTML version.
    EXPECT_EQ(copies.back().args[0], "Which");
    QTextDocument pasted;
    pasted.setHtml(copies.back().args[1]);
    EXPECT_EQ(pasted.toPlainText(), "Which");
    EXPECT_TRUE(BlackAndRegular(pasted.firstBlock()));
    // Only the copy is black and regular; the edit on screen stays white and bold.
    EXPECT_EQ(w.QuestionText->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_TRUE(w.QuestionText->font().bold());

    // Answer A's edit takes the user's typing, and with it its own copy key.
    select(w.AnswerEdits[0], 7, 8);
    way.copy();
    copies = services_->CallsOf("SetClipboard");
    ASSERT_EQ(copies.size(), before + 2);
    EXPECT_EQ(copies.back().args[0], "A");
  }
  // Another control focused: nothing.
  w.AnswerBoxes[0]->setFocus();
  const size_t before = services_->CallsOf("SetClipboard").size();
  w.CopyItem->trigger();
  EXPECT_EQ(services_->CallsOf("SetClipboard").size(), before);
}

TEST_F(QuestionRefsTest, CopyQuestionPutsQuestionAnswersAndExplanationInOrder) {
  QuestionStart({RefsRow({}, "", "Both lights are right.")});
  Window().CopyQuestionItem->trigger();
  const auto copies = services_->CallsOf("SetClipboard");
  ASSERT_EQ(copies.size(), 1u);
  const QStringList paragraphs = {"Which lights?", "Answer A", "Answer B",
                                  "Answer C",      "Answer D", "Both lights are right."};
  // The plain copy joins question, answers and explanation with newlines, in that order.
  EXPECT_EQ(copies[0].args[0].split('\n'), paragraphs);
  QTextDocument pasted;
  pasted.setHtml(copies[0].args[1]);
  QStringList blocks;
  // The HTML copy holds the same paragraphs, one block each.
  for (QTextBlock b = pasted.firstBlock(); b.isValid(); b = b.next()) blocks << b.text();
  EXPECT_EQ(blocks, paragraphs);
  EXPECT_TRUE(BlackAndRegular(pasted.firstBlock())) << "the question is black, not bold";
}

TEST_F(QuestionRefsTest, OpenNotesShowsTheNotesWindowWhenThereIsOne) {
  QuestionStart({RefsRow({})});
  Window().OpenNotesItem->trigger();
  EXPECT_TRUE(context_->Notes->isVisible());
  // The notes window is both shown and made active.
  EXPECT_TRUE(WaitForActivation(context_->Notes));
  context_->Notes->hide();
  // With no notes window, the menu item must simply return without showing anything.
  context_->Notes = nullptr;  // a build without notes
  Window().OpenNotesItem->trigger();
}

TEST_F(QuestionRefsTest, StartOverEndsTheProgramOnlyOnceTheNewOneStarted) {
  QuestionStart({RefsRow({})});
  // Only Restart and Quit are kept from the calls, to check that Restart comes first and Quit
  // follows.
  Window().StartOverItem->trigger();
  std::vector<std::string> kinds;
  for (const std::string& kind : services_->CallKinds()) {
    if (kind == "Restart" || kind == "Quit") kinds.push_back(kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"Restart", "Quit"}));
  EXPECT_TRUE(services_->CallsOf("Restart")[0].args.isEmpty());

  TearDown();
  SetUp();
  QuestionStart({RefsRow({})});
  // A failed restart shows its message in a box; Quit is never called and the question window
  // stays open.
  services_->set_restart_result({false, "Cannot start /x/Velkorin: no such file"});
  services_->AnswerBox(platform::kResultOk, "Cannot start /x/Velkorin: no such file");
  Window().StartOverItem->trigger();
  EXPECT_EQ(services_->CallsOf("Restart").size(), 1u);
  EXPECT_TRUE(services_->CallsOf("Quit").empty()) << "the test goes on";
  EXPECT_FALSE(platform::gui::TerminateRequested());
  EXPECT_TRUE(Window().isVisible());
}

}  // namespace
}  // namespace testing_support
