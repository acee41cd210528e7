// The practice-exam build's question sheet: its components and places, the record moves with
// the exhibit button and the designed answer rows, the countdown in its two labels with the
// expiry that grades once, Exit, and screenshots of a four- and a five-answer item.
#include "builds/exam/exam_questions.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QTest>
#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/item_review_window.h"
#include "app/results_window.h"
#include "app/test_controller.h"
#include "builds/exam/exam_disclaimer.h"
#include "builds/exam/exam_start_window.h"
#include "platform/gui/application.h"
#include "tests/app/x11_helpers.h"
#include "tests/builds/exam_fixture.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {
namespace {

constexpr const char* kExpired =
    "The time allocated for this test has expired. Your test will now be graded.";

samples::QuestionRecord FiveAnswers(const std::string& exhibit = "") {
  samples::QuestionRecord row =
      QuestionItemRow({"Two pairs", "A straight", "A flush", "A full house", "Four of a kind"}, "C",
                      "Choose one.", exhibit);
  row.memos["QUESTION"] = {"Which hand beats a straight but loses to a full house?"};
  row.texts["CHAPTER"] = "Chapter 3";
  row.texts["TOPIC1"] = "Ranking of hands";
  return row;
}

samples::QuestionRecord FourAnswers(const std::string& exhibit = "") {
  samples::QuestionRecord row =
      QuestionItemRow({"North", "East", "South", "West"}, "BD", "Choose two.", exhibit);
  row.memos["QUESTION"] = {"Which two directions lie at right angles to north?"};
  return row;
}

class ExamQuestionsTest : public ExamTest {
 protected:
  exam::TQuestions& W() { return *exam_context().ExamQuestions(); }
  app::TControlForm& Control() { return *context_->ControlForm; }
  QString TimeLabel() { return context_->ItemReview->TimeLabel->text(); }
  // The sheet on item 1 of `rows`, with the test running.
  void SheetStart(const std::vector<samples::QuestionRecord>& rows) {
    QuestionStart(rows);
    context_->Test.TestRunning = true;
  }
  // The exam started as the user starts it: `rows` of "Objective one" (and a filler row, which
  // the draw never reaches) and a test of all of them, with the time limit `time_limit`.
  void ExamStart(std::vector<samples::QuestionRecord> rows, const std::string& time_limit = "90") {
    TestDefinition def;
    def.questions = std::to_string(rows.size());
    def.time_limit = time_limit;
    def.objectives = {"Objective one"};
    rows.push_back(QuestionRow("Filler"));
    OpenTest(def, rows);
    exam_context().ExamStartUp()->NextBtn->click();
    ASSERT_TRUE(WaitForActivation(context_->Disclaimer));
    exam_context().ExamDisclaimer()->NextBtn->click();
    ASSERT_TRUE(context_->Test.TestRunning);
  }
};

TEST_F(ExamQuestionsTest, TheSheetHasItsComponentsInPlaceAndTheStudysExtrasHidden) {
  SheetStart({FiveAnswers("chart.bmp"), FourAnswers()});
  exam::TQuestions& w = W();
  EXPECT_EQ(w.size(), QSize(629, 431));
  EXPECT_EQ(w.ClientArea->geometry(), QRect(0, 0, 629, 431));
  EXPECT_EQ(w.windowTitle(), "Item 1 of 2");
  const struct {
    QWidget* control;
    QRect place;
    const char* caption;  // nullptr: no caption to check
  } visible[] = {
      {w.TimeLeftLabel, {435, 5, 185, 13}, nullptr},
      {w.ItemPanel, {10, 22, 614, 356}, nullptr},
      {w.QuestionText, {19, 32, 577, 80}, nullptr},
      {w.AnswerBoxes[0], {21, 139, 29, 15}, nullptr},
      {w.AnswerBoxes[2], {21, 234, 29, 15}, nullptr},
      {w.AnswerBoxes[4], {21, 328, 29, 15}, nullptr},
      {w.AnswerEdits[0], {55, 140, 537, 40}, nullptr},
      {w.AnswerEdits[1], {55, 187, 537, 40}, nullptr},
      {w.AnswerEdits[2], {55, 235, 537, 41}, nullptr},
      {w.AnswerEdits[3], {55, 282, 537, 40}, nullptr},
      {w.AnswerEdits[4], {55, 329, 537, 40}, nullptr},
      {w.MarkCheckBox, {14, 3, 97, 17}, "&Mark"},
      {w.SelectNoteLabel, {11, 383, 359, 17}, nullptr},
      {w.newPrevBtn, {5, 401, 90, 25}, "&Previous"},
      {w.NewNextBtn, {105, 401, 90, 25}, "&Next"},
      {w.ExhibitBtn, {203, 401, 90, 25}, "&Exhibit"},
      {w.ExitBtn, {534, 401, 90, 25}, "Exit"},
  };
  for (const auto& v : visible) {
    SCOPED_TRACE(v.control->objectName().toStdString());
    EXPECT_TRUE(v.control->isVisible());
    EXPECT_EQ(v.control->geometry(), v.place);
    if (v.caption != nullptr) {
      const auto* button = qobject_cast<QAbstractButton*>(v.control);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), v.caption);
    }
  }
  EXPECT_EQ(w.QuestionBand->parentWidget(), w.ItemPanel);
  EXPECT_EQ(w.QuestionBand->geometry(), QRect(-1, -1, 616, 103));
  EXPECT_TRUE(w.QuestionBand->isVisible());
  EXPECT_EQ(w.ItemPanel->palette().color(QPalette::Window), QColor(Qt::white));
  const QColor band(0x40, 0x80, 0x80);
  EXPECT_EQ(w.QuestionBand->palette().color(QPalette::Window), band);
  EXPECT_EQ(w.QuestionText->palette().color(QPalette::Base), band);
  EXPECT_EQ(w.QuestionText->palette().color(QPalette::Text), QColor(Qt::white));
  EXPECT_TRUE(w.QuestionText->font().bold());
  EXPECT_TRUE(w.TimeLeftLabel->font().bold());
  EXPECT_EQ(w.TimeLeftLabel->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_TRUE(w.MarkCheckBox->font().bold());
  EXPECT_TRUE(w.MarkCheckBox->toolTip().isEmpty());
  for (app::TRichEdit* edit :
       {w.AnswerEdits[0], w.AnswerEdits[1], w.AnswerEdits[2], w.AnswerEdits[3], w.AnswerEdits[4]}) {
    EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
  }
  EXPECT_EQ(w.QuestionText->toPlainText(),
            "Which hand beats a straight but loses to a full house?");
  EXPECT_EQ(w.AnswerEdits[4]->toPlainText(), "Four of a kind");
  EXPECT_EQ(w.SelectNoteLabel->Caption(), "Choose one.");

  // The study's controls stand hidden, its menu commands off.
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           w.MainMenu, w.StatusLine, w.ReferenceBox, w.ShowAnswersBtn, w.ShowRefsBtn,
           w.ClipboardText, w.ItemPage, w.ItemReviewBtn, w.NextMarkedBtn, w.PrevMarkedBtn,
           w.NextIncompleteBtn, w.PrevIncompleteBtn, w.WenSelectNote}) {
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  }
  for (QAction* command :
       {w.ExitItem, w.CopyItem, w.CopyQuestionItem, w.OpenNotesItem, w.StartOverItem}) {
    EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
  }
  // The walk buttons take the places of Previous and Next.
  EXPECT_EQ(w.NextMarkedBtn->geometry(), QRect(105, 401, 90, 25));
  EXPECT_EQ(w.NextIncompleteBtn->geometry(), QRect(105, 401, 90, 25));
  EXPECT_EQ(w.PrevMarkedBtn->geometry(), QRect(5, 401, 90, 25));
  EXPECT_EQ(w.PrevIncompleteBtn->geometry(), QRect(5, 401, 90, 25));
  EXPECT_EQ(w.ItemReviewBtn->geometry(), QRect(300, 401, 90, 25));

  // The hidden carriers the missed report reads follow the record; the help and page fields
  // carry nothing.
  EXPECT_EQ(w.ChapterRef->text(), "Chapter 3");
  EXPECT_EQ(w.Topic1->text(), "Ranking of hands");
  EXPECT_EQ(w.Objective->text(), "Objective one");
  for (components::TWenEdit* field :
       {w.top1help, w.top2help, w.top3help, w.top1acropg, w.top2acropg, w.top3acropg}) {
    EXPECT_EQ(field->DataSource(), nullptr) << field->objectName().toStdString();
  }

  // No clipboard command: the question's copy key copies nothing.
  w.QuestionText->setFocus();
  w.QuestionText->selectAll();
  QTest::keyClick(w.QuestionText, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(services_->CallsOf("SetClipboard").empty());

  // Activation leaves the labels alone.
  ASSERT_TRUE(ShowAndActivate(&w));
  EXPECT_EQ(w.TimeLeftLabel->text(), "Time Remaining: 90 minutes");
  EXPECT_FALSE(platform::gui::TerminateRequested());
}

TEST_F(ExamQuestionsTest, RecordMovesShowTheExhibitButtonAndKeepTheDesignedRows) {
  samples::QuestionRecord one_letter_e = FourAnswers();
  one_letter_e.memos["ANSWERE"] = {"x"};
  SheetStart({FiveAnswers(), FourAnswers("map.bmp"), one_letter_e, FiveAnswers("deck.txt")});
  exam::TQuestions& w = W();
  const QRect rows[] = {{55, 140, 537, 40},
                        {55, 187, 537, 40},
                        {55, 235, 537, 41},
                        {55, 282, 537, 40},
                        {55, 329, 537, 40}};
  const struct {
    const char* name;
    bool exhibit;
    bool box_e;
  } items[] = {
      {"five answers, no exhibit", false, true},
      {"four answers and an exhibit: box E hidden, its row stays", true, false},
      {"a one-letter fifth answer shows box E", false, true},
      {"five answers and an exhibit", true, true},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(items[i].name);
    if (i > 0) w.NewNextBtn->click();
    ASSERT_EQ(context_->Test.CurrentItem, i + 1);
    EXPECT_EQ(w.ExhibitBtn->isVisible(), items[i].exhibit);
    EXPECT_TRUE(w.ExhibitBtn->isEnabled());
    EXPECT_EQ(w.AnswerBoxes[4]->isVisible(), items[i].box_e);
    EXPECT_TRUE(w.AnswerEdits[4]->isVisible());
    const app::TRichEdit* edits[] = {w.AnswerEdits[0], w.AnswerEdits[1], w.AnswerEdits[2],
                                     w.AnswerEdits[3], w.AnswerEdits[4]};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(edits[r]->geometry(), rows[r]) << r;
    EXPECT_EQ(w.AnswerBoxes[0]->y(), 139);
    EXPECT_EQ(w.AnswerBoxes[4]->y(), 328);
  }
  EXPECT_EQ(w.AnswerEdits[4]->toPlainText(), "Four of a kind");
  w.newPrevBtn->click();
  EXPECT_TRUE(w.AnswerEdits[4]->toPlainText() == "x");
  EXPECT_FALSE(w.ExhibitBtn->isVisible());

  // The study's steps follow: box style from the correct answers, the stored answers back.
  w.newPrevBtn->click();
  EXPECT_EQ(w.AnswerBoxes[0]->CheckStyle(), components::TrsCheckModel::csSquareCheck);
  EXPECT_EQ(w.AnswerBoxes[0]->GroupID(), 0);
  w.AnswerBoxes[1]->SetChecked(true);
  w.MarkCheckBox->setChecked(true);
  w.NewNextBtn->click();
  w.newPrevBtn->click();
  EXPECT_TRUE(w.AnswerBoxes[1]->Checked());
  EXPECT_TRUE(w.MarkCheckBox->isChecked());
  EXPECT_EQ(w.windowTitle(), "Item 2 of 4");

  // Resize requests: the answers' widen until the next move, the question's does nothing.
  w.AnswerEdits[0]->OnResizeRequest();
  w.QuestionText->OnResizeRequest();
  EXPECT_EQ(w.AnswerEdits[0]->width(), 554);
  EXPECT_EQ(w.QuestionText->width(), 577);
  w.NewNextBtn->click();
  EXPECT_EQ(w.AnswerEdits[0]->width(), 537);
}

TEST_F(ExamQuestionsTest, TheCountdownShowsInBothLabels) {
  SheetStart({FourAnswers(), FourAnswers()});
  const struct {
    int before, after;
    const char* shown;
  } cases[] = {
      {45, 44, "Time remaining: 44 minutes"},
      {3, 2, "Time remaining: 2 minutes"},
      {2, 1, "Time remaining: 1 minute"},
      {0, -1, "Time remaining: -1 minutes"},
      {-1, -2, "Time remaining: -2 minutes"},
      // The count below zero stops at the smallest int rather than overflow.
      {INT_MIN + 1, INT_MIN, "Time remaining: -2147483648 minutes"},
      {INT_MIN, INT_MIN, "Time remaining: -2147483648 minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    context_->Values.MinutesLeft = c.before;
    W().CountdownTimer();
    EXPECT_EQ(context_->Values.MinutesLeft, c.after);
    EXPECT_EQ(W().TimeLeftLabel->text(), c.shown);
    EXPECT_EQ(TimeLabel(), c.shown);
  }
  EXPECT_TRUE(services_->calls().empty()) << "no expiry below zero";
  EXPECT_TRUE(W().Countdown->isActive());
  EXPECT_TRUE(context_->Test.TestRunning);
}

// The real timer under the event loop, its interval short for the test: the pass through 0
// shows the message, the timer goes on ticking while it stands (-1 minutes, no second expiry),
// and the test is graded once when it closes.
TEST_F(ExamQuestionsTest, ThePassThroughZeroGradesOnceWhileTheTimerTicksOn) {
  ExamStart({FourAnswers(), FourAnswers()});
  GradingStoreAnswers(2, [](const std::string&, const std::string& correct) { return correct; });
  context_->Values.MinutesLeft = 2;
  QStringList during;
  services_->set_box_observer([&](const QString&, QWidget*) {
    during << W().TimeLeftLabel->text();
    // The box stands until a tick has come.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return W().TimeLeftLabel->text() == QLatin1String("Time remaining: -1 minutes"); },
        5000));
    during << W().TimeLeftLabel->text() << TimeLabel();
  });
  services_->AnswerBox(platform::kResultOk, kExpired);
  W().Countdown->start(20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return context_->Results->isVisible(); }, 5000));
  EXPECT_EQ(during.join(" | ").toStdString(),
            "Time remaining: 0 minutes | Time remaining: -1 minutes | Time remaining: -1 minutes");
  EXPECT_EQ(services_->CallsOf("MessageBox").size(), 1u);
  EXPECT_EQ(context_->Results->ObjectiveAnalysisList->count(), 1) << "graded once";
  EXPECT_EQ(context_->Results->UserScore->text(), "1000");
  EXPECT_TRUE(W().isHidden());
  EXPECT_FALSE(W().Countdown->isActive());
  EXPECT_FALSE(context_->Test.TestRunning);
  const int minutes = context_->Values.MinutesLeft;
  W().CountdownTimer();
  EXPECT_EQ(context_->Values.MinutesLeft, minutes) << "a later tick does nothing";
}

// The extreme limits of 32 bits in the test definition: a limit below 1 starts the count at 0,
// which the first tick takes to -1 without an expiry, as a limit of 0 does; no limit makes the
// count overflow.
TEST_F(ExamQuestionsTest, AnyLimitCountsWithoutOverflowAndOneBelow1CountsAsZero) {
  const struct {
    int limit;
    int start;          // MinutesLeft once the exam has started
    const char* shown;  // both labels after the first tick
    bool expires;
  } cases[] = {
      {INT_MIN, 0, "Time remaining: -1 minutes", false},
      {INT_MIN + 1, 0, "Time remaining: -1 minutes", false},
      {-1, 0, "Time remaining: -1 minutes", false},
      {0, 0, "Time remaining: -1 minutes", false},
      {1, 1, "Time remaining: 0 minutes", true},
      {INT_MAX, INT_MAX, "Time remaining: 2147483646 minutes", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    context_.reset();
    ExamStart({FourAnswers(), FourAnswers()}, std::to_string(c.limit));
    EXPECT_EQ(context_->Values.MinutesLeft, c.start);
    EXPECT_EQ(W().TimeLeftLabel->text(), QString("Time Remaining: %1 minutes").arg(c.start));
    if (c.expires) services_->AnswerBox(platform::kResultOk, kExpired);
    const size_t boxes = services_->CallsOf("MessageBox").size();
    W().CountdownTimer();
    EXPECT_EQ(W().TimeLeftLabel->text(), c.shown);
    EXPECT_EQ(TimeLabel(), c.shown);
    // The expiry's box comes from the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(services_->CallsOf("MessageBox").size() - boxes, c.expires ? 1u : 0u);
    EXPECT_EQ(context_->Results->isVisible(), c.expires);
    EXPECT_EQ(W().Countdown->isActive(), !c.expires);
  }
}

TEST_F(ExamQuestionsTest, ExitEndsTheProgram) {
  SheetStart({FourAnswers()});
  W().ExitBtn->click();
  EXPECT_EQ(services_->CallKinds(), std::vector<std::string>{"Quit"});
  EXPECT_TRUE(platform::gui::TerminateRequested());
}

class X11ExamSheetTest : public ExamQuestionsTest {};

TEST_F(X11ExamSheetTest, AFiveAndAFourAnswerItem) {
  SheetStart({FiveAnswers("chart.bmp"), FourAnswers()});
  exam::TQuestions& w = W();
  context_->Values.MinutesLeft = 46;
  w.CountdownTimer();
  ASSERT_TRUE(ShowAndActivate(&w));
  w.AnswerBoxes[2]->SetChecked(true);
  SaveScreenshot(&w, "exam_sheet_five_answers.png");
  w.NewNextBtn->click();
  w.MarkCheckBox->setChecked(true);
  w.AnswerBoxes[1]->SetChecked(true);
  SaveScreenshot(&w, "exam_sheet_four_answers.png");
  EXPECT_EQ(w.windowTitle(), "Item 2 of 2");
  EXPECT_FALSE(w.AnswerBoxes[4]->isVisible());
}

}  // namespace
}  // namespace testing_support
