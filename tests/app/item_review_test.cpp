// The item review window: its layout, the rows of the items and their glyphs, the printout,
// the activation and the refused close.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <sstream>
#include <string>
#include <vector>

#include "app/item_review_rows.h"
#include "app/item_review_window.h"
#include "app/question_window.h"
#include "app/results_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "platform/core/halt.h"
#include "tests/app/app_fixture.h"
#include "tests/platform_gui/gui_test_util.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {
namespace {

using app::TReviewRow;

// Each case gives the item number, the marked and incomplete flags, the answer, the expected row
// and where its markup ends. The row starts with a blank and the number right-aligned in two
// places. So 7 gives "  7." and 100 gives " 100.", which pushes MarkupEnd from 13 to 14. Next come
// " ^1 " for an exact "M" (else " ^3 ") and "  ^2 " for an exact "I" (else "  ^3 "). For 7 that is
// 4 + 4 + 5 = 13 characters before the gap.
TEST(ReviewRow, ThePiecesOfAnItemsRow) {
  struct Case {
    int item;
    const char* marked;
    const char* incomplete;
    const char* answer;
    std::string text;
    std::size_t markup_end;
    const char* name;
  };
  // The three blanks that separate the glyph pieces from the answer.
  const std::string gap = "   ";
  const Case cases[] = {
      {7, "M", "o", "A    ", "  7." + std::string(" ^1 ") + "  ^3 " + gap + "A    Line", 13,
       "marked and complete"},
      {12, "o", "I", "     ", " 12." + std::string(" ^3 ") + "  ^2 " + gap + "     Line", 13,
       "unanswered and incomplete"},
      {1, "M", "I", "AB   ", "  1." + std::string(" ^1 ") + "  ^2 " + gap + "AB   Line", 13,
       "marked and incomplete"},
      {100, "o", "o", "ABCDE", " 100." + std::string(" ^3 ") + "  ^3 " + gap + "ABCDELine", 14,
       "three digits push the row"},
      {9, "m", "i", "     ", "  9." + std::string(" ^3 ") + "  ^3 " + gap + "     Line", 13,
       "lower case is neither"},
      {10, "M ", " I", "     ", " 10." + std::string(" ^3 ") + "  ^3 " + gap + "     Line", 13,
       "only an exact M or I counts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TReviewRow row = app::ReviewRow(c.item, c.marked, c.incomplete, c.answer, "Line");
    EXPECT_EQ(row.Text, c.text);
    EXPECT_EQ(row.MarkupEnd, c.markup_end);
    // Whatever follows MarkupEnd is the gap, the answer and the line exactly as passed, so every
    // glyph piece lies before MarkupEnd.
    EXPECT_EQ(row.Text.substr(row.MarkupEnd), std::string("   ") + c.answer + "Line");
  }
}

TEST(ReviewPrintout, GlyphPairsBecomeLettersOnlyInTheRowsOwnPieces) {
  // Row 1 is only marked, row 2 is marked and incomplete, row 3 only incomplete, and row 4
  // neither. Rows 3 and 4 carry caret marks in their own question text.
  const std::vector<TReviewRow> rows = {
      app::ReviewRow(1, "M", "o", "A    ", "One"),
      app::ReviewRow(2, "M", "I", "     ", "Two"),
      app::ReviewRow(3, "o", "I", "     ", "x^2 in ~/bin"),
      app::ReviewRow(4, "o", "o", "B    ", "a ^3   ^3 b"),
  };
  // Each 7-character pair gives way to its 6 letters and blanks; the rest of the row stays.
  const std::string after = " " + std::string(3, ' ');
  EXPECT_EQ(
      app::ReviewPrintout("Heading", rows),
      (std::vector<std::string>{"Heading", "", "  1. " + std::string(" M    ") + after + "A    One",
                                "  2. " + std::string(" M  I ") + after + "     Two",
                                "  3. " + std::string("    I ") + after + "     x^2 in ~/bin",
                                "  4. " + std::string(6, ' ') + after + "B    a ^3   ^3 b"}));
  // A row that is not marked up has nothing to put in letters.
  EXPECT_EQ(app::ReviewPrintout("H", {{"  5. ^1   ^3 ", 0}}).back(), "  5. ^1   ^3 ");
}

// A review that counts its FormClose runs.
class CountingReview : public app::TItemReview {
 public:
  // Counts the FormClose runs so a test can tell whether a close went through the review's own
  // path.
  int closes = 0;
  // The base FormClose still runs after the count, so the window behaves as it does without the
  // counter.
  void FormClose() override {
    ++closes;
    TItemReview::FormClose();
  }
};

class ItemReviewTest : public AppTest {
 protected:
  // Dereferences the context's window without a check, so it is only usable once the windows have
  // been created.
  app::TItemReview& Review() { return *context_->ItemReview; }
  // `count` questions "Question <record>", the one of record 3 "x^2 in ~/bin".
  static std::vector<samples::QuestionRecord> Rows(int count) {
    // Every record shares one objective and the correct letter A.
    std::vector<samples::QuestionRecord> rows;
    for (int r = 1; r <= count; ++r) {
      // Record 3's text holds a caret and a tilde, so the tests can show that marks in a
      // question's own text are never taken for glyphs.
      rows.push_back(QuestionRow("Objective one", "A",
                                 r == 3 ? "x^2 in ~/bin" : "Question " + std::to_string(r)));
    }
    return rows;
  }
  // The item whose question is record `record`.
  int ItemOf(int record) const {
    // Items need not follow record order, so this searches items 1 to QuestionCount for the one
    // whose record matches. It returns 0 when none does, which callers check with ASSERT_NE.
    for (int item = 1; item <= context_->Test.QuestionCount; ++item) {
      if (ReviewRecordOf(item) == record) return item;
    }
    return 0;
  }
  // QuestionList is indexed by the item number itself, whereas the list box rows use item - 1.
  std::string Line(int item) const { return context_->ControlForm->QuestionList[item]; }
};

TEST_F(ItemReviewTest, TheWindowAndItsComponentsStandInPlace) {
  CreateWindows();
  app::TItemReview& w = Review();
  EXPECT_EQ(w.windowTitle(), "Item Review");
  // The size is fixed and checked together with min == max below.
  EXPECT_EQ(w.size(), QSize(629, 431));
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "a single border: not sizeable";
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0xc0, 0xc0, 0xc0));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The window is centred: the screen's top-left corner plus the offset that CentredPosition
  // computes from the two sizes.
  EXPECT_EQ(w.pos(), screen.topLeft() + app::CentredPosition(screen.size(), w.size()));

  struct Place {
    QWidget* widget;
    QRect rect;
    const char* text;
  };
  // Expected geometry for each widget; only the entries with a text are buttons.
  const Place places[] = {
      {w.ItemList, {8, 28, 616, 341}, nullptr},
      {w.TimeLabel, {435, 7, 185, 17}, nullptr},
      {w.MarkedGlyph, {24, 376, 16, 16}, nullptr},
      {w.IncompleteGlyph, {136, 376, 16, 16}, nullptr},
      {w.ReviewMarkedBtn, {5, 401, 105, 25}, "Review &Marked"},
      {w.ReviewIncompleteBtn, {117, 401, 105, 25}, "Review &Incomplete"},
      {w.GradeNowBtn, {228, 401, 97, 25}, "Grade Now"},
      {w.PrintListBtn, {424, 401, 75, 25}, "Print"},
      {w.ReviewItemBtn, {504, 401, 75, 25}, "&Review Item"},
      {w.ItemNumberEdit, {584, 402, 33, 21}, nullptr},
      {w.PrintText, {16, 344, 600, 17}, nullptr},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.widget->objectName().toStdString());
    EXPECT_EQ(p.widget->geometry(), p.rect);
    if (p.text) {
      // The cast is only reached for entries with a text, all of which are QPushButtons.
      EXPECT_EQ(static_cast<QPushButton*>(p.widget)->text(), p.text);
    }
  }
  EXPECT_EQ(w.MarkedLegend->pos(), QPoint(41, 377));
  EXPECT_EQ(w.MarkedLegend->text(), "= Marked Items");
  EXPECT_EQ(w.IncompleteLegend->pos(), QPoint(153, 377));
  EXPECT_EQ(w.IncompleteLegend->text(), "= Incomplete Items");
  EXPECT_FALSE(w.MarkedGlyph->pixmap().isNull());
  EXPECT_FALSE(w.IncompleteGlyph->pixmap().isNull());
  EXPECT_TRUE(w.TimeLabel->alignment() & Qt::AlignRight);
  EXPECT_TRUE(w.TimeLabel->font().bold());
  EXPECT_TRUE(w.PrintText->isHidden());
  // The hidden PrintText holds the printout and uses the list's monospaced family at a larger
  // pixel size.
  EXPECT_EQ(w.PrintText->font().family(), "DejaVu Sans Mono");
  EXPECT_EQ(w.PrintText->font().pixelSize(), 13);

  const components::TrsListBox& list = *w.ItemList;
  EXPECT_EQ(list.font().family(), "DejaVu Sans Mono");
  EXPECT_EQ(list.font().pixelSize(), 11);
  EXPECT_EQ(list.ItemHeight(), 16);
  EXPECT_EQ(list.Separators(), components::TrsListBox::TSepStyle::spNone);
  EXPECT_FALSE(list.HorzScrollBar());
  EXPECT_FALSE(list.focusPolicy() & Qt::TabFocus);
  // Slots 1 to 3 back the ^1, ^2 and ^3 pieces of the rows; slot 4 is left empty.
  for (int slot = 1; slot <= 3; ++slot) EXPECT_TRUE(list.Glyphs().Stored(slot)) << slot;
  EXPECT_FALSE(list.Glyphs().Stored(4));
}

TEST_F(ItemReviewTest, TheRowsOfEveryItemAndTheirGlyphs) {
  // A hundred items, so item 100 shows the three-digit number.
  ReviewStartTest(Rows(100), 100);
  ReviewStoreItem(7, true, false, "A");
  ReviewStoreItem(12, false, true, "");
  const int odd = ItemOf(3);  // the question "x^2 in ~/bin"
  ASSERT_NE(odd, 0);
  ReviewStoreItem(odd, false, false, "B");
  // Cleared beforehand so the check after activation proves that the activation itself sets it to
  // 1.
  context_->Test.ReviewFlag = 0;
  ASSERT_TRUE(ShowAndActivate(&Review()));
  EXPECT_EQ(context_->Test.ReviewFlag, 1);

  components::TrsListBox& list = *Review().ItemList;
  // One row per item, and row index item - 1 holds item `item`.
  ASSERT_EQ(list.Count(), 100);
  // Item 7 was stored marked and complete with answer A; item 12 was stored unmarked and
  // incomplete with no answer.
  EXPECT_EQ(list.Item(6), "  7." + std::string(" ^1 ") + "  ^3 " + "   " + "A    " + Line(7));
  EXPECT_EQ(list.Item(11), " 12." + std::string(" ^3 ") + "  ^2 " + "   " + "     " + Line(12));
  EXPECT_EQ(list.Item(99).substr(0, 5), " 100.");
  EXPECT_EQ(Line(odd), "x^2 in ~/bin");

  // Only the row's own pieces are glyphs; the display line's marks are drawn as they stand.
  const components::TrsListModel::TLineLayout layout = list.Model().LayoutLine(odd - 1);
  ASSERT_EQ(layout.Glyphs.size(), 2u);
  EXPECT_EQ(layout.Glyphs[0].Slot, 3);
  EXPECT_EQ(layout.Glyphs[1].Slot, 3);
  ASSERT_EQ(layout.Runs.size(), 1u);
  EXPECT_TRUE(layout.Runs[0].Text.ends_with("   B    x^2 in ~/bin")) << layout.Runs[0].Text;

  // On screen: the flag's red in the marked row, the box's yellow in the incomplete one,
  // neither in a complete row without a mark.
  auto has = [&](int item, QRgb colour) {
    // Scrolls the row into view first, because a row outside the viewport would not appear in the
    // grab.
    list.scrollToItem(list.item(item - 1));
    const QImage shot = list.viewport()->grab().toImage();
    const QRect row = list.visualItemRect(list.item(item - 1));
    for (int y = row.top(); y <= row.bottom(); ++y) {
      // Only the first 120 pixels are scanned, which covers the glyph columns at the left of the
      // row. The lambda returns on the first pixel of the colour.
      for (int x = 0; x < 120; ++x) {
        if (shot.pixel(x, y) == colour) return true;
      }
    }
    return false;
  };
  // Pure red and pure yellow; has() compares exact pixel values.
  const QRgb red = qRgb(0xff, 0, 0), yellow = qRgb(0xff, 0xff, 0);
  EXPECT_TRUE(has(7, red));
  EXPECT_FALSE(has(7, yellow));
  EXPECT_TRUE(has(12, yellow));
  EXPECT_FALSE(has(12, red));
  EXPECT_FALSE(has(odd, red) || has(odd, yellow));
}

TEST_F(ItemReviewTest, PrintPutsTheGlyphsInLettersUnderTheHeading) {
  TempDir pdfs;
  // PDFs go to a temporary folder so that they can be read back below.
  services_->set_pdf_folder(QString::fromStdString(pdfs.path()));
  ReviewStartTest(Rows(4), 4);
  const int odd = ItemOf(3);
  // The odd item is marked and complete with answer AC; the other items were never stored.
  ReviewStoreItem(odd, true, false, "AC");
  ASSERT_TRUE(ShowAndActivate(&Review()));
  // Two presses must give two identical jobs, so a second print repeats the first and adds
  // nothing.
  Review().PrintListBtn->click();
  Review().PrintListBtn->click();

  std::vector<std::string> expected = {"Velkorin Item Review Printout", ""};
  for (int item = 1; item <= 4; ++item) {
    expected.push_back("  " + std::to_string(item) + ". " + (item == odd ? " M    " : "    I ") +
                       "    " + (item == odd ? "AC   " : "     ") + Line(item));
  }
  std::ostringstream text;
  // The printed text is the lines joined by newlines, with no newline after the last line.
  for (std::size_t i = 0; i < expected.size(); ++i) text << (i ? "\n" : "") << expected[i];
  const auto& jobs = services_->printed();
  ASSERT_EQ(jobs.size(), 2u);
  for (const platform::gui::PrintJob& job : jobs) {
    EXPECT_EQ(job.title, "Item Review");
    EXPECT_EQ(job.text.toStdString(), text.str());
    EXPECT_EQ(job.font.family(), "DejaVu Sans Mono");
  }
  // The hidden PrintText is left holding the text that was printed.
  EXPECT_EQ(Review().PrintText->toPlainText(), jobs[0].text);

  // Read back from the PDF (the text tool guesses the blanks from the glyph positions, so
  // runs of blanks count as one).
  auto words = [](const std::string& line) {
    // Form feeds are dropped and runs of blanks shrink to one, with no leading or trailing blank.
    // For example "  1.  M" becomes "1. M".
    std::string out;
    for (const char c : line) {
      if (c == '\f' || (c == ' ' && (out.empty() || out.back() == ' '))) continue;
      out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  ASSERT_EQ(services_->pdf_files().size(), 2u);
  // `-layout` keeps each printed line on one output line, and "-" sends the text to standard
  // output; the path is shell-quoted.
  std::istringstream pdf(CommandOutput("pdftotext -layout " +
                                       ShellQuote(services_->pdf_files()[0].toStdString()) + " -"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(pdf, line);) {
    // Blank lines are dropped on both sides, because the empty line under the heading leaves
    // nothing after words().
    if (!words(line).empty()) lines.push_back(words(line));
  }
  std::vector<std::string> printed;
  for (const std::string& line : expected) {
    if (!line.empty()) printed.push_back(words(line));
  }
  EXPECT_EQ(lines, printed);
}

TEST_F(ItemReviewTest, AFailedPrintShowsItsErrorInABox) {
  ReviewStartTest(Rows(2), 2);
  ASSERT_TRUE(ShowAndActivate(&Review()));
  services_->set_print_result({false, "No printer is installed"});
  services_->AnswerBox(platform::kResultOk, "No printer is installed");
  // Only the calls made from the click onward are compared.
  const std::size_t before = services_->calls().size();
  Review().PrintListBtn->click();
  EXPECT_TRUE(services_->ScriptDone());
  const std::vector<std::string> kinds = services_->CallKinds();
  // The failed print leads to exactly one message box with its error, and to no second attempt.
  EXPECT_EQ(std::vector<std::string>(kinds.begin() + static_cast<long>(before), kinds.end()),
            (std::vector<std::string>{"Print", "MessageBox"}));
}

TEST_F(ItemReviewTest, OnlyOurOwnCloseClosesTheWindowAndRunsFormClose) {
  CreateWindows();
  CountingReview review;
  // This review is built here rather than by CreateWindows, so FormCreate has to be called by
  // hand.
  review.FormCreate();
  ASSERT_TRUE(ShowAndActivate(&review));

  // A close from outside, such as the window manager sending one, is refused.
  QCloseEvent from_outside;
  QCoreApplication::sendEvent(&review, &from_outside);
  EXPECT_FALSE(from_outside.isAccepted());
  // close() is refused in the same way, and FormClose does not run.
  EXPECT_FALSE(review.close());
  EXPECT_TRUE(review.isVisible());
  EXPECT_EQ(review.closes, 0);

  // The app's own close hides the window and runs FormClose once.
  EXPECT_TRUE(app::CloseWindow(&review));
  EXPECT_TRUE(review.isHidden());
  EXPECT_EQ(review.closes, 1);
  // The own-close state is cleared once the close is over.
  EXPECT_FALSE(app::OwnCloseRunning(&review));
}

// The question window after the review sent the user to an item: which buttons it shows.
struct QuestionButtons {
  // Each field is true only when both buttons of its pair are shown.
  bool next_prev, marked_walk, incomplete_walk;
  bool operator==(const QuestionButtons&) const = default;
};
QuestionButtons ButtonsOf(const app::TQuestions& q) {
  return {!q.NewNextBtn->isHidden() && !q.newPrevBtn->isHidden(),
          !q.NextMarkedBtn->isHidden() && !q.PrevMarkedBtn->isHidden(),
          !q.NextIncompleteBtn->isHidden() && !q.PrevIncompleteBtn->isHidden()};
}

TEST_F(ItemReviewTest, ReviewItemRefusesWhatIsNoItemWithEdit1FocusedAndSelected) {
  ReviewStartTest(Rows(4), 4);
  ASSERT_TRUE(ShowAndActivate(&Review()));
  struct Case {
    const char* text;
    const char* box;
  };
  // The empty text has its own message. Zero, one past the test's length and a negative number
  // share "Invalid question number".
  const Case cases[] = {
      {"", "You must enter a question number to review."},
      {"0", "Invalid question number"},
      {"5", "Invalid question number"},  // the test's length + 1
      {"-1", "Invalid question number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    Review().ItemNumberEdit->setText(c.text);
    // Focus is moved away first, so the check shows that a refusal puts focus back in the edit.
    Review().GradeNowBtn->setFocus();
    services_->AnswerBox(platform::kResultOk, c.box);
    Review().ReviewItemBtn->click();
    EXPECT_TRUE(services_->ScriptDone());
    EXPECT_EQ(services_->CallsOf("MessageBox").back().args[1].toStdString(), c.box);
    EXPECT_EQ(Review().focusWidget(), Review().ItemNumberEdit);
    // The edit's whole text is selected after a refusal.
    EXPECT_EQ(Review().ItemNumberEdit->selectedText(), c.text);
    EXPECT_TRUE(Review().isVisible());
  }

  // Not a whole number: the conversion's error in a box, and nothing else.
  const int32_t item = context_->Test.CurrentItem;
  Review().ItemNumberEdit->setText("x");
  // The text is deselected and focus left elsewhere, so the unchanged focus shows that a
  // conversion error does neither.
  Review().ItemNumberEdit->deselect();
  Review().GradeNowBtn->setFocus();
  services_->AnswerBox(platform::kResultOk, "'x' is not a valid integer value");
  Review().ReviewItemBtn->click();
  EXPECT_TRUE(services_->ScriptDone());
  EXPECT_TRUE(Review().isVisible());
  EXPECT_EQ(Review().focusWidget(), Review().GradeNowBtn);
  EXPECT_EQ(context_->Test.CurrentItem, item);
}

TEST_F(ItemReviewTest, ReviewItemShowsTheItemWithItsStoredStateAndTheRightBoxes) {
  // Record 1: one correct letter and four answers; record 2: two correct letters and five.
  std::vector<samples::QuestionRecord> rows = {
      QuestionItemRow({"a", "b", "c", "d"}, "C"),
      QuestionItemRow({"a", "b", "c", "d", "e"}, "BD"),
      QuestionItemRow({"a", "b", "c", "d"}, "A"),
  };
  ReviewStartTest(rows, 3);
  // Items are looked up from their records, since item order may differ from record order.
  const int single = ItemOf(1), multiple = ItemOf(2);
  ReviewStoreItem(single, false, false, "C");
  ReviewStoreItem(multiple, true, false, "BD");
  app::TQuestions& q = *context_->Questions;
  q.hide();
  struct Case {
    int item;
    components::TrsCheckModel::TCheckStyle style;
    int16_t group;
    bool marked;
    std::string ticked;
    bool fifth;
  };
  // One correct letter gives round boxes in group 1, two letters give square checks in group 0.
  // The fifth box is shown only for the record with five answers.
  const Case cases[] = {
      {single, components::TrsCheckModel::csRound, 1, false, "C", false},
      {multiple, components::TrsCheckModel::csSquareCheck, 0, true, "BD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(ShowAndActivate(&Review()));
    // Shown beforehand so the checks below prove that reviewing an item hides them.
    q.ChapterRef->show();
    q.NextMarkedBtn->show();
    // The item number is typed as text, just as a user would enter it.
    Review().ItemNumberEdit->setText(QString::number(c.item));
    Review().ReviewItemBtn->click();

    EXPECT_TRUE(Review().isHidden());
    EXPECT_TRUE(q.isVisible());
    EXPECT_EQ(context_->Test.CurrentItem, c.item);
    EXPECT_EQ(q.QuestionTable->RecNo(), ReviewRecordOf(c.item));
    EXPECT_EQ(q.windowTitle(), QString("Item %1 of 3").arg(c.item));
    EXPECT_EQ(ButtonsOf(q), (QuestionButtons{true, false, false}));
    EXPECT_TRUE(q.ChapterRef->isHidden());
    std::string ticked;
    for (components::TrsSuperCheck* box : {q.AnswerBoxes[0], q.AnswerBoxes[1], q.AnswerBoxes[2],
                                           q.AnswerBoxes[3], q.AnswerBoxes[4]}) {
      EXPECT_EQ(box->CheckStyle(), c.style);
      EXPECT_EQ(box->GroupID(), c.group);
      // Each ticked box adds the last character of its object name, so "BD" means boxes B and D
      // are checked.
      if (box->Checked()) ticked += box->objectName().back().toLatin1();
    }
    EXPECT_EQ(ticked, c.ticked);
    EXPECT_EQ(q.MarkCheckBox->isChecked(), c.marked);
    EXPECT_EQ(!q.AnswerBoxes[4]->isHidden(), c.fifth);
    EXPECT_EQ(Review().IncompleteLegend->text(), "= Incomplete Items");
  }
}

TEST_F(ItemReviewTest, ADoubleClickShowsTheRowsItemAndOnNoRowDoesNothing) {
  ReviewStartTest(Rows(3), 3);
  app::TQuestions& q = *context_->Questions;
  q.hide();
  ASSERT_TRUE(ShowAndActivate(&Review()));
  components::TrsListBox& list = *Review().ItemList;
  const int32_t item = context_->Test.CurrentItem;

  // Below the rows, with no row selected.
  list.SetItemIndex(-1);
  // Three rows of 16 pixels end at y 48; y 88 lies below them.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, 3 * 16 + 40));
  list.SetItemIndex(-1);
  // The handler is also called directly with no selection, and it must leave everything as it was.
  if (list.OnDblClick) list.OnDblClick(&list);
  EXPECT_TRUE(Review().isVisible());
  EXPECT_TRUE(q.isHidden());
  EXPECT_EQ(context_->Test.CurrentItem, item);

  const QRect second = list.visualItemRect(list.item(1));
  // The second row is index 1, so item 2 is shown.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_TRUE(Review().isHidden());
  EXPECT_TRUE(q.isVisible());
  EXPECT_EQ(context_->Test.CurrentItem, 2);
  EXPECT_EQ(q.QuestionTable->RecNo(), ReviewRecordOf(2));
  EXPECT_EQ(Review().IncompleteLegend->text(), "= Incomplete Items");
}

TEST_F(ItemReviewTest, ReviewMarkedAndReviewIncompleteStartTheirWalks) {
  ReviewStartTest(Rows(10), 10);
  // Every item is answered first; then 2, 7 and 9 are marked and 4 and 6 made incomplete.
  for (int item = 1; item <= 10; ++item) ReviewStoreItem(item, false, false, "A");
  for (int item : {2, 7, 9}) ReviewStoreItem(item, true, false, "A");
  for (int item : {4, 6}) ReviewStoreItem(item, false, true, "");
  app::TQuestions& q = *context_->Questions;

  struct Case {
    const char* name;
    QPushButton* app::TItemReview::*button;
    int first;
    QPushButton* next;
    QPushButton* prev;
    QuestionButtons shown;
  };
  const Case cases[] = {
      {"marked",
       &app::TItemReview::ReviewMarkedBtn,
       2,
       q.NextMarkedBtn,
       q.PrevMarkedBtn,
       {false, true, false}},
      {"incomplete",
       &app::TItemReview::ReviewIncompleteBtn,
       4,
       q.NextIncompleteBtn,
       q.PrevIncompleteBtn,
       {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh CountingReview for each case, so that its close count starts at zero.
    CountingReview review;
    q.hide();
    ASSERT_TRUE(ShowAndActivate(&review));
    EXPECT_TRUE(review.ReviewMarkedBtn->isEnabled());
    EXPECT_TRUE(review.ReviewIncompleteBtn->isEnabled());
    EXPECT_FALSE(q.ItemReviewBtn->isHidden());
    // Prev is enabled and Next disabled beforehand, so the checks below show that the walk sets
    // both buttons.
    c.prev->setEnabled(true);
    c.next->setEnabled(false);
    (review.*c.button)->click();

    EXPECT_TRUE(review.isHidden());
    EXPECT_GE(review.closes, 1) << "the review's own close runs FormClose";
    EXPECT_TRUE(q.isVisible());
    EXPECT_EQ(context_->Test.CurrentItem, c.first);
    EXPECT_EQ(q.QuestionTable->RecNo(), ReviewRecordOf(c.first));
    EXPECT_EQ(q.windowTitle(), QString("Item %1 of 10").arg(c.first));
    EXPECT_TRUE(c.next->isEnabled());
    EXPECT_FALSE(c.prev->isEnabled());
    EXPECT_EQ(ButtonsOf(q), c.shown);
    // Item 2 was stored marked with answer A; item 4 was stored unmarked with no answer.
    EXPECT_EQ(q.MarkCheckBox->isChecked(), c.first == 2);
    EXPECT_EQ(q.AnswerBoxes[0]->Checked(), c.first == 2);
  }

  // A single marked or incomplete item leaves nothing to walk to.
  ReviewStoreItem(7, false, false, "A");
  ReviewStoreItem(9, false, false, "A");
  ReviewStoreItem(6, false, false, "A");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("one ") + c.name);
    q.hide();
    ASSERT_TRUE(ShowAndActivate(&Review()));
    (Review().*c.button)->click();
    EXPECT_EQ(context_->Test.CurrentItem, c.first);
    // With one item in the walk there is nothing after or before it, so both buttons are off.
    EXPECT_FALSE(c.next->isEnabled());
    EXPECT_FALSE(c.prev->isEnabled());
  }

  // Nothing marked and nothing incomplete: neither walk can start.
  ReviewStoreItem(2, false, false, "A");
  ReviewStoreItem(4, false, false, "A");
  q.hide();
  ASSERT_TRUE(ShowAndActivate(&Review()));
  EXPECT_FALSE(Review().ReviewMarkedBtn->isEnabled());
  EXPECT_FALSE(Review().ReviewIncompleteBtn->isEnabled());
}

TEST_F(ItemReviewTest, OnlyTheLastItemMarkedStillEnablesReviewMarked) {
  ReviewStartTest(Rows(3), 3);
  for (int item = 1; item <= 3; ++item) ReviewStoreItem(item, false, false, "A");
  app::TQuestions& q = *context_->Questions;
  // The user is on the last item, marks it and presses Next: the number lists were built at
  // the move to it, before it was stored.
  context_->Test.CurrentItem = 3;
  q.QuestionTable->Go(ReviewRecordOf(3));
  q.MarkCheckBox->setChecked(true);
  q.NewNextBtn->click();
  ASSERT_TRUE(WaitForActivation(&Review()));
  ASSERT_TRUE(Review().isVisible());
  // Characters 4 to 7 after "  3." are the marked piece, so the stored mark reaches the row.
  EXPECT_EQ(Review().ItemList->Item(2).substr(4, 4), " ^1 ");
  // The marked walk is enabled even though the number lists predate the mark.
  EXPECT_TRUE(Review().ReviewMarkedBtn->isEnabled());
  EXPECT_FALSE(Review().ReviewIncompleteBtn->isEnabled());
  Review().ReviewMarkedBtn->click();
  // The walk starts at item 3, which is still marked.
  EXPECT_EQ(context_->Test.CurrentItem, 3);
  EXPECT_TRUE(q.MarkCheckBox->isChecked());
}

TEST_F(ItemReviewTest, GradeNowShowsTheResultsInPlaceOfTheReview) {
  ReviewStartTest(Rows(2), 2);
  context_->Questions->hide();
  ASSERT_TRUE(ShowAndActivate(&Review()));
  // The results window replaces the review, and the question window stays hidden.
  Review().GradeNowBtn->click();
  EXPECT_TRUE(context_->Results->isVisible());
  EXPECT_TRUE(Review().isHidden());
  EXPECT_TRUE(context_->Questions->isHidden());
}

}  // namespace
}  // namespace testing_support
