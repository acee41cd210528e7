// The drill build's card window: its layout and menus, the walk from card to card with the end
// message, Show Answers in the pad, the countdown that never grades, the pad's clipboard,
// Start Over, and screenshots of a card under Xvfb.
#include "builds/drill/drill_questions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeySequence>
#include <QTest>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/item_review_window.h"
#include "app/results_window.h"
#include "app/test_controller.h"
#include "platform/core/paths.h"
#include "platform/gui/application.h"
#include "tests/builds/drill_fixture.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {
namespace {

// The exact text of the box shown when Next is pressed on the last card; the walk test primes
// AnswerBox with it only on the steps that expect that box.
constexpr const char* kCompleted = "You have completed this all questions in this Drumel set.";
// The text of the box the countdown shows when its minutes run out.
constexpr const char* kExpired = "The time allocated for this test has expired.";
// The pad's base colour while Show Answers is in effect; the tests first check that the standard
// base colour differs, so the comparison proves a change.
const QColor kPaleYellow(255, 255, 128);

// A card: four answers, the correct ones B and D, a select note, a chapter and an explanation.
samples::QuestionRecord CardRow(const std::string& question,
                                const std::string& feedback = "Both stop the traffic.") {
  // Correct letters "BD" and the select note "Choose two."; the fourth answer carries markup so
  // the tests can see it travel as literal characters into the answer edits and the pad.
  samples::QuestionRecord row = QuestionItemRow(
      {"A green light", "A red light", "A flashing amber light", "<b>A raised hand</b>"}, "BD",
      "Choose two.");
  row.memos["QUESTION"] = {question};
  row.texts["CHAPTER"] = "Chapter 2: Signals at crossings and what each asks of you";
  // An empty feedback leaves the FEEDBACK memo unset, which gives a card with no explanation, as
  // the second card of the Show Answers test uses.
  if (!feedback.empty()) row.memos["FEEDBACK"] = {feedback};
  row.flags["DRUMEL"] = true;
  return row;
}

// Cards numbered from 1: Cards(2) gives the questions "Card 1" and "Card 2", each with the same
// answers, chapter and feedback.
std::vector<samples::QuestionRecord> Cards(int n) {
  std::vector<samples::QuestionRecord> rows;
  for (int i = 1; i <= n; ++i) rows.push_back(CardRow("Card " + std::to_string(i)));
  return rows;
}

class DrillQuestionsTest : public DrillTest {
 protected:
  // Valid only once QuestionStart has created the windows, since the static cast assumes the drill
  // context built the question window.
  drill::TQuestions& W() { return static_cast<drill::TQuestions&>(*context_->Questions); }
  app::TControlForm& Control() { return *context_->ControlForm; }
  QString Status() { return W().StatusLine->SimpleText(); }
  // The item review window's time label, which the countdown keeps in step with the status line.
  QString TimeLabel() { return context_->ItemReview->TimeLabel->text(); }
  // Every text the controller's per-question lists hold.
  std::vector<std::string> StoredTexts() {
    std::vector<std::string> texts;
    for (const app::TTestList* list :
         {&Control().marked, &Control().userAnswers, &Control().incompletes,
          &Control().QuestionList, &Control().Objective}) {
      // Reads every index from 0 to Count() - 1, including entry 0, which the per-card checks
      // below skip because cards start at index 1.
      for (int32_t k = 0; k < list->Count(); ++k) texts.push_back((*list)[k]);
    }
    return texts;
  }
};

TEST_F(DrillQuestionsTest, TheCardShowsTheQuestionAndThePadInPlaceOfTheAnswerRows) {
  QuestionStart(Cards(2));
  drill::TQuestions& w = W();
  EXPECT_EQ(w.ClientArea->size(), QSize(629, 412));
  // The window's height is the client area's 412 plus whatever height the menu bar takes.
  EXPECT_EQ(w.size(), QSize(629, 412 + w.MainMenu->height()));
  EXPECT_EQ(w.StatusLine->geometry(), QRect(0, 393, 629, 19));
  EXPECT_EQ(w.ItemPage->width(), 610);
  EXPECT_EQ(w.QuestionBand->size(), QSize(610, 106));
  EXPECT_EQ(w.QuestionText->geometry(), QRect(22, 15, 577, 90));
  EXPECT_EQ(w.QuestionText->toPlainText(), "Card 1");

  // The pad: editable plain text inside the item's panel, focused and empty on arrival.
  EXPECT_EQ(w.AnswerPad->parentWidget(), w.ItemPage);
  EXPECT_EQ(w.AnswerPad->geometry(), QRect(0, 104, 617, 161));
  EXPECT_TRUE(w.AnswerPad->isVisible());
  EXPECT_FALSE(w.AnswerPad->isReadOnly());
  EXPECT_FALSE(w.AnswerPad->acceptRichText());
  EXPECT_EQ(w.focusWidget(), w.AnswerPad);
  EXPECT_TRUE(w.AnswerPad->toPlainText().isEmpty());

  // Hidden, but the answer edits still get the answers.
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           w.MarkCheckBox,   w.AnswerBoxes[0],    w.AnswerBoxes[1],    w.AnswerBoxes[2],
           w.AnswerBoxes[3], w.AnswerBoxes[4],    w.AnswerEdits[0],    w.AnswerEdits[1],
           w.AnswerEdits[2], w.AnswerEdits[3],    w.AnswerEdits[4],    w.NextMarkedBtn,
           w.PrevMarkedBtn,  w.NextIncompleteBtn, w.PrevIncompleteBtn, w.markedList,
           w.incompleteList, w.ClipboardText,     w.ItemReviewBtn,     w.Drumel}) {
    // isHidden reports only explicit hiding, so the check holds whether or not the window is on
    // screen yet.
    EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
  }
  // The hidden edits still receive the answer texts, the markup of the fourth answer kept as
  // written.
  EXPECT_EQ(w.AnswerEdits[1]->toPlainText(), "A red light");
  EXPECT_EQ(w.AnswerEdits[3]->toPlainText(), "<b>A raised hand</b>");
  EXPECT_TRUE(w.Drumel->isChecked()) << "the card flag follows the record";
  EXPECT_EQ(w.Drumel->text(), "Drumel");

  // No select note in the status line.
  EXPECT_EQ(Status(), "Time remaining: 90 minutes");
  // Showing and activating the window must not bring the select note into the status line either.
  ASSERT_TRUE(ShowAndActivate(&w));
  EXPECT_EQ(Status(), "Time remaining: 90 minutes");

  // The chapter: a word-wrapped label in the reference box, shown by References.
  EXPECT_EQ(w.ChapterRefControl(), w.ChapterRef);
  EXPECT_EQ(w.ChapterRef->parentWidget(), w.ReferenceBox);
  EXPECT_EQ(w.ChapterRef->geometry(), QRect(8, 13, 482, 52));
  EXPECT_TRUE(w.ChapterRef->wordWrap());
  // Both values are set before the click, which shows the chapter label in the reference box.
  context_->Values.ShowChapter = "1";
  context_->Values.ShowLinks = "0";
  w.ShowRefsBtn->click();
  EXPECT_TRUE(w.ChapterRef->isVisible());
  EXPECT_EQ(w.ChapterRef->text(), "Chapter 2: Signals at crossings and what each asks of you");
  w.NewNextBtn->click();
  EXPECT_TRUE(w.ChapterRef->isHidden()) << "a move hides the references";

  // The item review's button has no handler.
  const std::vector<std::string> stored = StoredTexts();
  w.ItemReviewBtn->click();
  EXPECT_EQ(StoredTexts(), stored);
  EXPECT_FALSE(context_->ItemReview->isVisible());
  EXPECT_TRUE(w.isVisible());
}

TEST_F(DrillQuestionsTest, TheMenusHaveCopyAndPasteButNoCopyQuestion) {
  QuestionStart(Cards(1));
  drill::TQuestions& w = W();
  // Expected menu and item captions in menu order, "&" markers included as the actions hold them.
  const std::vector<std::pair<QString, QString>> menus = {{"&File", "E&xit"},
                                                          {"&Edit", "Copy"},
                                                          {"&Edit", "Paste"},
                                                          {"&Options", "&Open Notes"},
                                                          {"&Options", "Start Over"}};
  std::vector<std::pair<QString, QString>> found;
  std::vector<QKeySequence> shortcuts;
  // Every item of every top-level menu, in order, with its shortcut; only Copy and Paste are
  // expected to carry one.
  for (QAction* menu : w.MainMenu->actions()) {
    for (QAction* item : menu->menu()->actions()) {
      found.emplace_back(menu->text(), item->text());
      shortcuts.push_back(item->shortcut());
    }
  }
  EXPECT_EQ(found, menus);
  EXPECT_EQ(shortcuts,
            (std::vector<QKeySequence>{QKeySequence(), QKeySequence("Ctrl+C"),
                                       QKeySequence("Ctrl+V"), QKeySequence(), QKeySequence()}));
  EXPECT_EQ(w.CopyQuestionItem, nullptr);
  // Ctrl+B copies nothing.
  w.QuestionText->setFocus();
  // The status of the clipboard is read through the services' recorded calls: no SetClipboard call
  // means nothing was copied.
  QTest::keyClick(w.QuestionText, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(services_->CallsOf("SetClipboard").empty());
}

TEST_F(DrillQuestionsTest, TheDrillWalksItsCardsAndEndsWithAMessageOnTheLastOne) {
  // One click and the state expected after it: whether the end message box appeared, the current
  // item and the two buttons' enabled states.
  struct Step {
    const char* action;  // "next" or "prev"; "" for the start
    bool end_message;
    int item;
    bool prev_enabled;
    bool next_enabled;
  };
  const struct Drill {
    int cards;
    std::vector<Step> steps;
  } drills[] = {
      {3,
       {{"", false, 1, false, true},
        {"next", false, 2, true, true},
        {"next", false, 3, true, true},  // arriving on the last card leaves Next on
        {"next", true, 3, true, false},
        {"prev", false, 2, true, true},
        {"prev", false, 1, false, true}}},
      {1,
       {{"", false, 1, false, true},
        {"next", true, 1, true, false},
        // No move: Previous stays on as Next left it, and switches Next on again.
        {"prev", false, 1, true, true},
        {"next", true, 1, true, false}}},
  };
  // Each drill runs on a fresh fixture, so call records and stored lists start empty.
  for (const Drill& drill : drills) {
    SCOPED_TRACE(std::to_string(drill.cards) + " cards");
    TearDown();
    SetUp();
    QuestionStart(Cards(drill.cards));
    drill::TQuestions& w = W();
    int boxes = 0;
    for (size_t s = 0; s < drill.steps.size(); ++s) {
      const Step& step = drill.steps[s];
      SCOPED_TRACE("step " + std::to_string(s));
      // Text is typed before every step so that the final check can prove no pad text reaches the
      // stored lists.
      w.AnswerPad->setPlainText("typed on the way");
      if (step.end_message) services_->AnswerBox(platform::kResultOk, kCompleted);
      if (std::string(step.action) == "next") w.NewNextBtn->click();
      if (std::string(step.action) == "prev") w.newPrevBtn->click();
      // The expected box count is cumulative: in the three-card drill it becomes 1 at the fourth
      // step and stays 1 through both Previous steps.
      boxes += step.end_message ? 1 : 0;
      EXPECT_EQ(services_->CallsOf("MessageBox").size(), static_cast<size_t>(boxes));
      EXPECT_EQ(context_->Test.CurrentItem, step.item);
      EXPECT_EQ(w.newPrevBtn->isEnabled(), step.prev_enabled);
      EXPECT_EQ(w.NewNextBtn->isEnabled(), step.next_enabled);
      // For example "Item 2 of 3" after the first Next of the three-card drill.
      EXPECT_EQ(w.windowTitle(), QString("Item %1 of %2").arg(step.item).arg(drill.cards));
      EXPECT_TRUE(w.isVisible());
    }
    // Every card stored as never marked, with no letters and incomplete.
    for (int k = 1; k <= drill.cards; ++k) {
      // Each card's entries: "o" for unmarked, five blanks for no answer letters and "I" for
      // incomplete.
      EXPECT_EQ(Control().marked[k], "o");
      EXPECT_EQ(Control().userAnswers[k], "     ");
      EXPECT_EQ(Control().incompletes[k], "I");
    }
    // One more entry than cards: three cards give a count of four, with index 0 outside the cards.
    EXPECT_EQ(Control().marked.Count(), drill.cards + 1);
    EXPECT_FALSE(context_->ItemReview->isVisible());
    for (const std::string& text : StoredTexts()) EXPECT_EQ(text.find("typed"), std::string::npos);
  }
}

TEST_F(DrillQuestionsTest, ShowAnswersPutsTheCorrectAnswersInThePadUntilTheNextMove) {
  QuestionStart({CardRow("Which signals stop you?"), CardRow("Card 2", "")});
  drill::TQuestions& w = W();
  // The application palette for the pad gives the base colour it should have outside Show Answers.
  const QColor standard = QApplication::palette(w.AnswerPad).color(QPalette::Base);
  ASSERT_NE(standard, kPaleYellow);
  EXPECT_EQ(w.AnswerPad->palette().color(QPalette::Base), standard);
  w.AnswerPad->setFocus();
  // Typed with key clicks so the pad's own editing, not setPlainText, produces the text that must
  // later be absent from the stored lists.
  QTest::keyClicks(w.AnswerPad, "my own answer");
  EXPECT_EQ(w.AnswerPad->toPlainText(), "my own answer");

  w.ShowAnswersBtn->click();
  // B's text, then D's, each a line of its own, as plain text.
  EXPECT_EQ(w.AnswerPad->toPlainText(), "A red light\n<b>A raised hand</b>");
  // Two blocks show the answers sit on separate lines rather than being joined on one.
  EXPECT_EQ(w.AnswerPad->document()->blockCount(), 2);
  EXPECT_EQ(w.AnswerPad->palette().color(QPalette::Base), kPaleYellow);
  EXPECT_TRUE(w.FeedBackEdit->isVisible());
  EXPECT_EQ(w.FeedBackEdit->toPlainText(), "Both stop the traffic.");
  EXPECT_TRUE(w.ChapterRef->isHidden());
  EXPECT_TRUE(w.TopicList->isHidden());
  EXPECT_TRUE(w.GoToBtn->isHidden());

  // A move restores the standard colour, empties the pad and hides the explanation.
  w.NewNextBtn->click();
  EXPECT_EQ(w.AnswerPad->palette().color(QPalette::Base), standard);
  EXPECT_TRUE(w.AnswerPad->toPlainText().isEmpty());
  EXPECT_TRUE(w.FeedBackEdit->isHidden());
  // The second card has no FEEDBACK memo, so Show Answers leaves the explanation hidden.
  w.ShowAnswersBtn->click();
  EXPECT_TRUE(w.FeedBackEdit->isHidden()) << "no explanation on this card";
  for (const std::string& text : StoredTexts()) EXPECT_EQ(text.find("my own"), std::string::npos);
}

TEST_F(DrillQuestionsTest, TheCountdownTellsTheTimeIsUpOnceAndNeverGrades) {
  QuestionStart(Cards(2));
  drill::TQuestions& w = W();
  // No tick counts before the drill runs.
  context_->Values.MinutesLeft = 3;
  // While TestRunning is false a tick leaves the minutes and the status line untouched.
  w.CountdownTimer();
  EXPECT_EQ(context_->Values.MinutesLeft, 3);
  EXPECT_EQ(Status(), "Time remaining: 90 minutes");

  context_->Test.TestRunning = true;
  const struct {
    int before;
    const char* text;
  } ticks[] = {{3, "Time remaining: 2 minutes"}, {2, "Time remaining: 1 minute"}};
  for (const auto& tick : ticks) {
    context_->Values.MinutesLeft = tick.before;
    w.CountdownTimer();
    EXPECT_EQ(Status(), tick.text) << tick.before;
    EXPECT_EQ(TimeLabel(), tick.text) << tick.before;
    EXPECT_EQ(context_->Values.MinutesLeft, tick.before - 1);
  }

  int boxes = 0;
  services_->AnswerBox(platform::kResultOk, kExpired);
  // The observer runs while the box is open: it checks the box text, the status and that the timer
  // stopped first, then fires a nested tick that must bring no second box.
  services_->set_box_observer([&](const QString& text, QWidget*) {
    ++boxes;
    EXPECT_EQ(text, kExpired);
    EXPECT_EQ(Status(), "Time Expired");
    EXPECT_FALSE(w.Countdown->isActive()) << "off before the box";
    w.CountdownTimer();  // a tick while the box is open
  });
  // The tick from 1 minute reaches 0 and raises the expiry box.
  w.CountdownTimer();
  services_->set_box_observer(nullptr);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(context_->Values.MinutesLeft, 0);
  // The time label shows the count of 0 while the status line reads "Time Expired".
  EXPECT_EQ(TimeLabel(), "Time remaining: 0 minutes");
  EXPECT_FALSE(w.Countdown->isActive());
  // A further tick after expiry keeps the minutes at 0 instead of going negative.
  w.CountdownTimer();
  EXPECT_EQ(context_->Values.MinutesLeft, 0);

  // Nothing graded, no score file; the drill goes on.
  EXPECT_EQ(Control().ObjectiveNo.Count(), 1);
  EXPECT_FALSE(context_->Results->isVisible());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config/practice-exam"));
  // The drill goes on: Next still moves, and no further box appears.
  w.NewNextBtn->click();
  EXPECT_EQ(context_->Test.CurrentItem, 2);
  EXPECT_EQ(services_->CallsOf("MessageBox").size(), 1u);
}

TEST_F(DrillQuestionsTest, PasteFillsOnlyThePadAndCopyTakesThePadsSelection) {
  QuestionStart(Cards(1));
  drill::TQuestions& w = W();
  // The clipboard is served by the fixture's services, so both paste paths read this text.
  services_->SetClipboardText("pasted");
  struct Way {
    const char* name;
    std::function<void()> paste;
  };
  // The two routes to a paste, the Edit menu item and Ctrl+V on the focused widget, are run
  // through the same checks.
  const Way ways[] = {
      {"the menu", [&] { w.PasteItem->trigger(); }},
      {"the pad's Ctrl+V",
       [&] { QTest::keyClick(w.focusWidget(), Qt::Key_V, Qt::ControlModifier); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Cursor at the end, so the pasted text appends: "typed: " becomes "typed: pasted".
    w.AnswerPad->setPlainText("typed: ");
    w.AnswerPad->moveCursor(QTextCursor::End);
    w.AnswerPad->setFocus();
    way.paste();
    EXPECT_EQ(w.AnswerPad->toPlainText(), "typed: pasted");
    // The question is read-only: it takes nothing.
    w.QuestionText->setFocus();
    way.paste();
    EXPECT_EQ(w.QuestionText->toPlainText(), "Card 1");
    EXPECT_EQ(w.AnswerPad->toPlainText(), "typed: pasted");
  }
  // With a button focused, the menu's Paste leaves the pad unchanged.
  w.NewNextBtn->setFocus();
  w.PasteItem->trigger();
  EXPECT_EQ(w.AnswerPad->toPlainText(), "typed: pasted");
  // Rich text on the clipboard arrives as its plain text.
  services_->SetClipboardText("<b>bold</b>", "<b>bold</b>");
  w.AnswerPad->clear();
  w.AnswerPad->setFocus();
  w.PasteItem->trigger();
  EXPECT_EQ(w.AnswerPad->toPlainText(), "<b>bold</b>");

  // Copy: the pad's selection, by the menu and by the pad's own key.
  const std::function<void()> copies[] = {
      [&] { w.CopyItem->trigger(); },
      [&] { QTest::keyClick(w.AnswerPad, Qt::Key_C, Qt::ControlModifier); }};
  // Selecting positions 3 to 9 of "my answer" takes "answer"; each copy route must record exactly
  // one new SetClipboard call with that text.
  for (const auto& copy : copies) {
    const size_t before = services_->CallsOf("SetClipboard").size();
    w.AnswerPad->setPlainText("my answer");
    QTextCursor cursor = w.AnswerPad->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    w.AnswerPad->setTextCursor(cursor);
    w.AnswerPad->setFocus();
    copy();
    const auto calls = services_->CallsOf("SetClipboard");
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().args[0], "answer");
  }
  // The question's selection still copies.
  QTextCursor cursor = w.QuestionText->textCursor();
  // Positions 0 to 4 of "Card 1" select "Card", so Copy also works from the read-only question.
  cursor.setPosition(0);
  cursor.setPosition(4, QTextCursor::KeepAnchor);
  w.QuestionText->setTextCursor(cursor);
  w.QuestionText->setFocus();
  w.CopyItem->trigger();
  EXPECT_EQ(services_->CallsOf("SetClipboard").back().args[0], "Card");
}

TEST_F(DrillQuestionsTest, StartOverRestartsTheDrillProgram) {
  QuestionStart(Cards(1));
  W().StartOverItem->trigger();
  std::vector<std::string> kinds;
  // Only Restart and Quit are kept, so other recorded calls do not disturb the expected order of
  // restart first, then quit.
  for (const std::string& kind : services_->CallKinds()) {
    if (kind == "Restart" || kind == "Quit") kinds.push_back(kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"Restart", "Quit"}));
  EXPECT_TRUE(services_->CallsOf("Restart")[0].args.isEmpty());
  // The restart takes no arguments and relaunches the program at this path, the folder plus the
  // drill build's file name.
  EXPECT_EQ(platform::ProgramPath(), folder() + "Drumelle") << "the path the restart starts";
  EXPECT_TRUE(platform::gui::TerminateRequested());
}

// A drill folder without its book: the references' Goto names the missing file in a box and
// starts no viewer.
TEST_F(DrillQuestionsTest, GotoWithoutTheBookNamesTheMissingFile) {
  samples::QuestionRecord row = CardRow("Card 1");
  // A topic with a page number gives the references a target for Goto.
  row.texts["TOPIC1"] = "Signals at crossings";
  row.numbers["TOP1ACROPG"] = 4;
  RefsStart("practice", {}, {row});
  // Removing the book after the fixture set up the folder leaves Goto pointing at a missing file.
  std::filesystem::remove(folder() + "practice.pdf");
  W().ShowRefsBtn->click();
  ASSERT_TRUE(W().GoToBtn->isVisibleTo(&W()));
  const QString text =
      QString::fromStdString("The book file " + folder() + "practice.pdf cannot be found.");
  // The box is primed with the exact message, full path included, that Goto must show.
  services_->AnswerBox(platform::kResultOk, text);
  W().GoToBtn->click();
  EXPECT_TRUE(services_->CallsOf("ShellOpen").empty());
  ASSERT_EQ(services_->CallsOf("MessageBox").size(), 1u);
  // The message box call's second argument is its text; no ShellOpen call means no viewer started.
  EXPECT_EQ(services_->CallsOf("MessageBox")[0].args[1], text);
}

class X11DrillCardTest : public DrillTest {};

TEST_F(X11DrillCardTest, ACardBeforeAndAfterShowAnswers) {
  samples::QuestionRecord card = CardRow("Which two of these signals tell you to stop?");
  // The fourth answer replaced by plain text for the screenshots.
  card.memos["ANSWERD"] = {"A raised hand"};
  QuestionStart({card, CardRow("Card 2")});
  auto& w = static_cast<drill::TQuestions&>(*context_->Questions);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::keyClicks(w.AnswerPad, "The red one, I think");
  auto shoot = [&](const char* name) {
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(ArtefactDir() + name)));
    return shot;
  };
  // The colour near the pad's right end, where no text is, and inside the teal band.
  const QPoint pad = w.AnswerPad->mapTo(&w, QPoint(w.ItemPage->width() - 30, 140));
  const QPoint band = w.QuestionBand->mapTo(&w, QPoint(600, 100));
  const QImage before = shoot("drill_card.png");
  EXPECT_EQ(before.pixelColor(pad), QColor(Qt::white));
  EXPECT_EQ(before.pixelColor(band), QColor(0, 128, 128));
  // After Show Answers only the pad's colour changes to pale yellow; the band stays teal.
  w.ShowAnswersBtn->click();
  const QImage after = shoot("drill_card_answers.png");
  EXPECT_EQ(after.pixelColor(pad), kPaleYellow);
  EXPECT_EQ(after.pixelColor(band), QColor(0, 128, 128));
}

}  // namespace
}  // namespace testing_support
