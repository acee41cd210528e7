// The practice-exam build's item review: its frame and places, the rows over the test's
// length, the printout under the exam's heading, the way back to one item without Next and
// Previous, the frame close that shows the question sheet again, and a screenshot.
#include "builds/exam/exam_item_review.h"

#include <gtest/gtest.h>

#include <QTest>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/results_window.h"
#include "app/test_controller.h"
#include "builds/exam/exam_questions.h"
#include "platform/gui/application.h"
#include "tests/app/x11_helpers.h"
#include "tests/builds/exam_fixture.h"
#include "tests/platform_gui/gui_test_util.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {
namespace {

// Each row has the same four choices and answer key B. Only the QUESTION memo differs, numbered 1
// to `count`, so the review rows and the sheet's text show which item they come from. A `count` of
// 0 gives no rows.
std::vector<samples::QuestionRecord> Items(int count) {
  std::vector<samples::QuestionRecord> rows;
  for (int i = 1; i <= count; ++i) {
    samples::QuestionRecord row = QuestionItemRow({"Red", "Green", "Blue", "Yellow"}, "B");
    row.memos["QUESTION"] = {"Question number " + std::to_string(i)};
    rows.push_back(row);
  }
  return rows;
}

// Both accessors dereference the exam context's windows without a check, so they are only used
// after QuestionStart has created them.
class ExamItemReviewTest : public ExamTest {
 protected:
  exam::TQuestions& Sheet() { return *exam_context().ExamQuestions(); }
  exam::TItemReview& Review() { return *exam_context().ExamItemReview(); }
  // The sheet on item 1 of `count` items, the test running; then Next on every item, which
  // ticks answer B on the items of `answered` and marks those of `marked`, and opens the review
  // after the last.
  void AnswerAll(int count, const std::set<int>& marked, const std::set<int>& answered) {
    // TestRunning is set directly because the walk begins on the sheet, without the objective
    // window's start.
    QuestionStart(Items(count));
    context_->Test.TestRunning = true;
    for (int item = 1; item <= count; ++item) {
      // Checks that each Next moved exactly one item. A failed ASSERT inside this void helper
      // returns only from the helper, so callers follow it with their own ASSERTs on the review.
      ASSERT_EQ(context_->Test.CurrentItem, item);
      // AnswerBoxes[1] is the second box, the one the review rows and printout later show as B.
      if (answered.count(item) != 0) Sheet().AnswerBoxes[1]->SetChecked(true);
      // This is set on every item, not only the marked ones, so an unmarked item ends up with its
      // mark explicitly cleared.
      Sheet().MarkCheckBox->setChecked(marked.count(item) != 0);
      Sheet().NewNextBtn->click();
    }
    // After Next on the last item, the review must become active and the sheet must be hidden; the
    // tests below rely on both.
    ASSERT_TRUE(WaitForActivation(&Review()));
    ASSERT_TRUE(Sheet().isHidden());
  }
  std::vector<std::string> RowTexts() {
    std::vector<std::string> rows;
    for (const app::TReviewRow& row : Review().Rows()) rows.push_back(row.Text);
    return rows;
  }
};

TEST_F(ExamItemReviewTest, TheFrameClosesAndTheButtonsStandInTheirPlaces) {
  AnswerAll(2, {}, {1, 2});
  exam::TItemReview& r = Review();
  EXPECT_TRUE(r.windowFlags().testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(r.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(r.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_EQ(r.size(), QSize(629, 431));
  // Five buttons of 105 by 25 share the bottom row at y 401, with left edges about 118 pixels
  // apart.
  const struct {
    QPushButton* button;
    QRect place;
    const char* caption;
  } buttons[] = {
      {r.ReviewMarkedBtn, {5, 401, 105, 25}, "Review &Marked"},
      {r.ReviewIncompleteBtn, {123, 401, 105, 25}, "Review &Incomplete"},
      {r.GradeNowBtn, {240, 401, 105, 25}, "Grade Now"},
      {r.PrintBtn, {358, 401, 105, 25}, "&Print"},
      {r.ReviewItemBtn, {475, 401, 105, 25}, "&Review Item"},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.caption);
    EXPECT_TRUE(b.button->isVisible());
    EXPECT_EQ(b.button->geometry(), b.place);
    EXPECT_EQ(b.button->text(), b.caption);
  }
  // The list-print button and the monospaced PrintText stay hidden; only the Print button is
  // offered.
  EXPECT_TRUE(r.PrintListBtn->isHidden());
  EXPECT_EQ(r.PrintText->geometry(), QRect(8, 352, 609, 17));
  EXPECT_EQ(r.PrintText->font().pixelSize(), 11);
  EXPECT_EQ(r.PrintText->font().family(), "DejaVu Sans Mono");
  EXPECT_TRUE(r.PrintText->isHidden());
}

TEST_F(ExamItemReviewTest, TheRowsRunOverTheTestsLength) {
  AnswerAll(4, {2}, {1, 2, 3});
  std::vector<std::string> rows = RowTexts();
  ASSERT_EQ(rows.size(), 4u);
  // Item 2 was marked and answered, so its answer column holds B. Item 4 was neither, so that
  // column is blank and its glyph pair differs from item 2's.
  EXPECT_EQ(rows[1], "  2. ^1   ^3    B    Question number 2");
  EXPECT_EQ(rows[3], "  4. ^3   ^2         Question number 4");
  EXPECT_FALSE(Sheet().ItemReviewBtn->isHidden()) << "the way back, shown on the sheet";

  // T, not the question count, gives the rows.
  app::TControlForm& c = *context_->ControlForm;
  // OnTest says 3 while QuestionCount says 4, so the row count shows which of the two the review
  // reads.
  c.OnTest->setText("3");
  context_->Test.QuestionCount = 4;
  // Hiding and showing again makes the review rebuild its rows on activation.
  Review().hide();
  ASSERT_TRUE(ShowAndActivate(&Review()));
  rows = RowTexts();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], "  3. ^3   ^3    B    Question number 3");
}

TEST_F(ExamItemReviewTest, PrintPutsTheExamsHeadingAndAnEmptyLineFirst) {
  TempDir pdfs;
  services_->set_pdf_folder(QString::fromStdString(pdfs.path()));
  AnswerAll(3, {2}, {2, 3});
  Review().PrintBtn->click();
  // Each glyph pair (7 characters) becomes its letters (6).
  const std::string gap = " " + std::string(3, ' ');
  // Item 1 was unanswered, so it shows I; item 2 was marked, so it shows M; item 3 was answered
  // and unmarked, so it shows neither.
  const std::vector<std::string> expected = {
      "Oskavane Item Review Printout", "",
      "  1. " + std::string("    I ") + gap + "     " + "Question number 1",
      "  2. " + std::string(" M    ") + gap + "B    " + "Question number 2",
      "  3. " + std::string("      ") + gap + "B    " + "Question number 3"};
  ASSERT_EQ(services_->printed().size(), 1u);
  // The spooled text is one string; splitting on '\n' gives one entry per printed line, heading
  // and empty line included.
  const platform::gui::PrintJob& job = services_->printed()[0];
  EXPECT_EQ(job.title, "Item Review");
  std::vector<std::string> lines;
  for (const QString& line : job.text.split('\n')) lines.push_back(line.toStdString());
  EXPECT_EQ(lines, expected);

  // The PDF: the heading, then the rows after an empty line (the text tool reads a run of
  // blanks as it likes, so the blanks are compared as one).
  auto words = [](const std::string& line) {
    std::string out;
    for (const char ch : line) {
      // Form feeds are dropped, and a space is kept only when something other than a space
      // precedes it. For example, "  1.     I" becomes "1. I".
      if (ch == '\f' || (ch == ' ' && (out.empty() || out.back() == ' '))) continue;
      out += ch;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  ASSERT_EQ(services_->pdf_files().size(), 1u);
  // pdftotext with -layout keeps the line structure, and "-" sends the text to standard output for
  // CommandOutput to capture.
  std::istringstream pdf(CommandOutput("pdftotext -layout " +
                                       ShellQuote(services_->pdf_files()[0].toStdString()) + " -"));
  std::vector<std::string> printed;
  for (std::string line; std::getline(pdf, line);) printed.push_back(words(line));
  while (!printed.empty() && printed.back().empty()) printed.pop_back();
  ASSERT_GE(printed.size(), 3u);
  EXPECT_EQ(printed[0], "Oskavane Item Review Printout");
  EXPECT_EQ(printed[1], "") << "the empty line";
  // Only the first and last rows are compared, each after the same blank folding as the PDF text.
  EXPECT_EQ(printed[2], words(expected[2]));
  EXPECT_EQ(printed.back(), words(expected.back()));
}

TEST_F(ExamItemReviewTest, ReviewingOneItemAfterAWalkShowsNeitherNextNorPrevious) {
  const struct {
    const char* name;
    bool double_click;
  } ways[] = {{"Review Item", false}, {"a double click", true}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Each pass restarts the whole walk: item 2 is marked, item 5 is both marked and answered with
    // B.
    AnswerAll(6, {2, 5}, {5});
    exam::TItemReview& r = Review();
    exam::TQuestions& q = Sheet();
    // Review Marked opens the sheet on the first marked item, 2, with the marked-navigation
    // buttons.
    r.ReviewMarkedBtn->click();  // Review Marked
    ASSERT_TRUE(q.isVisible());
    ASSERT_EQ(context_->Test.CurrentItem, 2);
    EXPECT_TRUE(q.NextMarkedBtn->isVisible());
    q.ItemReviewBtn->click();
    ASSERT_TRUE(WaitForActivation(&r));

    if (way.double_click) {
      components::TrsListBox& list = *r.ItemList;
      // Rows are 0-based, so item(4) is the fifth row, which is item 5, the same item that the
      // edit path types.
      QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
                         list.visualItemRect(list.item(4)).center());
    } else {
      r.ItemNumberEdit->setText("5");
      r.ReviewItemBtn->click();
    }
    EXPECT_TRUE(r.isHidden());
    ASSERT_TRUE(q.isVisible());
    EXPECT_EQ(context_->Test.CurrentItem, 5);
    EXPECT_EQ(q.windowTitle(), "Item 5 of 6");
    EXPECT_EQ(q.QuestionText->toPlainText(), "Question number 5");
    // The mark and answer set during the walk survive the trip through the review.
    EXPECT_TRUE(q.MarkCheckBox->isChecked());
    EXPECT_TRUE(q.AnswerBoxes[1]->Checked());
    for (QWidget* hidden :
         {static_cast<QWidget*>(q.NewNextBtn), static_cast<QWidget*>(q.newPrevBtn),
          static_cast<QWidget*>(q.NextMarkedBtn), static_cast<QWidget*>(q.PrevMarkedBtn),
          static_cast<QWidget*>(q.NextIncompleteBtn), static_cast<QWidget*>(q.PrevIncompleteBtn)}) {
      EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    }
    EXPECT_TRUE(q.ItemReviewBtn->isVisible()) << "the way back to the review";
    // The sheet is hidden so that the next pass's AnswerAll starts from a fresh sheet.
    q.hide();
  }
}

TEST_F(ExamItemReviewTest, AFrameCloseShowsTheSheetAsItWas) {
  AnswerAll(3, {}, {1});
  exam::TQuestions& q = Sheet();
  // close() stands for the frame's close box. The sheet comes back on item 3 with Next, Previous
  // and the review button, and no box or quit call is made.
  Review().close();  // as the frame's close box does
  EXPECT_TRUE(Review().isHidden());
  ASSERT_TRUE(q.isVisible());
  EXPECT_EQ(context_->Test.CurrentItem, 3);
  EXPECT_EQ(q.windowTitle(), "Item 3 of 3");
  EXPECT_TRUE(q.NewNextBtn->isVisible());
  EXPECT_TRUE(q.newPrevBtn->isVisible());
  EXPECT_TRUE(q.ItemReviewBtn->isVisible());
  EXPECT_TRUE(services_->calls().empty());
  EXPECT_FALSE(platform::gui::TerminateRequested());

  // Back to the review and Grade Now: the results alone.
  q.ItemReviewBtn->click();
  ASSERT_TRUE(WaitForActivation(&Review()));
  // Grade Now from the review hides both the sheet and the review and shows only the results.
  Review().GradeNowBtn->click();
  EXPECT_TRUE(context_->Results->isVisible());
  EXPECT_TRUE(q.isHidden());
  EXPECT_TRUE(Review().isHidden());
}

// A separate fixture name with the same setup, so the screenshot test can be selected on its own.
class X11ExamReviewTest : public ExamItemReviewTest {};

TEST_F(X11ExamReviewTest, TheReviewOfAMarkedAndAnIncompleteItem) {
  AnswerAll(5, {2, 4}, {1, 2, 3, 5});
  // 31 minutes and one CountdownTimer tick leave 30, which the review's time label must show.
  context_->Values.MinutesLeft = 31;
  Sheet().CountdownTimer();
  SaveScreenshot(&Review(), "exam_item_review.png");
  EXPECT_EQ(Review().TimeLabel->text(), "Time remaining: 30 minutes");
  EXPECT_EQ(Review().ItemList->Count(), 5);
}

}  // namespace
}  // namespace testing_support
