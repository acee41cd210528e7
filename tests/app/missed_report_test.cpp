// The missed-questions report: the window, the report's text for the questions answered
// wrongly or never reached, its print, and the way back to the results window.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <filesystem>
#include <string>
#include <vector>

#include "app/missed_items_window.h"
#include "app/question_window.h"
#include "app/results_window.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "platform/core/halt.h"
#include "platform/core/profile.h"
#include "platform/gui/application.h"
#include "tests/app/app_fixture.h"
#include "tests/support/memo_layout.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {
namespace {

using Lines = std::vector<std::string>;

// Fixture whose helpers build a running test with chosen answers and read the report back from the
// missed-items window; each helper dereferences the context's windows, so the windows must exist
// first.
class MissedReportTest : public AppTest {
 protected:
  // Dereferences the context's pointer unchecked, so it must not be called while that pointer is
  // null.
  app::TMissedItemsWnd& Missed() { return *context_->MissedItemsWnd; }

  // A test of `rows` in table order, answered `answers` (item 1 first; fewer entries than rows
  // leave the last questions unreached).
  void MissedStart(const std::vector<samples::QuestionRecord>& rows, const Lines& answers) {
    // The answer lists are filled only after QuestionStart, and one entry goes into each of the
    // four controller lists per answer, so entry k lines up across all of them.
    QuestionStart(rows);
    app::TControlForm& control = *context_->ControlForm;
    for (const std::string& letters : answers) {
      // Pads to five characters, then cuts to five: "A" becomes "A    ", "AB" becomes "AB   " and
      // "" becomes five blanks. The report prints this padded text after "You answered: ".
      control.userAnswers.Add((letters + "     ").substr(0, 5));
      control.marked.Add("o");
      // An empty answer is stored as incomplete ("I"); any other answer is stored as "o".
      control.incompletes.Add(letters.empty() ? "I" : "o");
      control.Objective.Add("Objective one");
    }
  }

  // Presses "Show Me What I Missed" and returns the report's lines.
  Lines MissedReport() {
    // The click builds the report before it returns, so the memo can be read right away.
    context_->Results->ShowMeWhatIMissedBtn->click();
    Lines lines;
    // Splitting on '\n' keeps an empty last element when the text ends in a line end, so the
    // expected lists count those trailing empty entries.
    for (const QString& line : Missed().ReportMemo->toPlainText().split('\n'))
      lines.push_back(line.toStdString());
    return lines;
  }

  std::string MissedScorePath() const {
    // The score file's path, derived from the table name under the profile folder; used to watch
    // the results window rewrite it.
    return platform::ProfilePath(app::TResults::ScoreFileName(context_->Values.DbfName));
  }
};

// Builds an item row from the answer texts and correct letters, then replaces the QUESTION memo
// with a single line holding `question`.
samples::QuestionRecord Row(const std::string& question, const Lines& answers,
                            const std::string& correct) {
  samples::QuestionRecord row = QuestionItemRow(answers, correct);
  row.memos["QUESTION"] = {question};
  return row;
}

TEST_F(MissedReportTest, TheWindowAndItsComponents) {
  CreateWindows();
  app::TMissedItemsWnd& w = Missed();
  EXPECT_EQ(w.windowTitle(), "Missed Items");
  EXPECT_EQ(w.size(), QSize(629, 431));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The expected position is the primary screen's top-left corner plus the centring offset, so the
  // window sits centred on that screen.
  EXPECT_EQ(w.pos(), screen.topLeft() + app::CentredPosition(screen.size(), w.size()));
  EXPECT_EQ(w.ReportMemo->size(), QSize(628, 393));
  EXPECT_EQ(w.ReportMemo->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_EQ(w.ReportMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(w.ReportMemo->acceptRichText());
  EXPECT_EQ(w.PrintBtn->text(), "&Print");
  EXPECT_EQ(w.CloseWndBtn->text(), "Close Window");
  EXPECT_EQ(w.ExitBtn->text(), "E&xit");
}

TEST_F(MissedReportTest, AllCorrectGivesTheHeadingAndAnEmptyLineOnly) {
  // Both answers match the correct letters ("A" and "BC"), so nothing counts as missed.
  MissedStart({Row("One", {"a", "b"}, "A"), Row("Two", {"a", "b", "c"}, "BC")}, {"A", "BC"});
  EXPECT_EQ(MissedReport(), (Lines{"Missed Questions Report", ""}));
  EXPECT_TRUE(Missed().isVisible());

  // A build without the window: the button does nothing.
  app::TMissedItemsWnd* window = context_->MissedItemsWnd;
  // The window is hidden and the memo is given marked text, so a click that wrote the report or
  // showed the window would fail one of the two checks below.
  window->hide();
  window->ReportMemo->setPlainText("kept");
  context_->MissedItemsWnd = nullptr;
  context_->Results->ShowMeWhatIMissedBtn->click();
  EXPECT_EQ(window->ReportMemo->toPlainText(), "kept");
  EXPECT_TRUE(window->isHidden());
  // Restored so that later calls to Missed() have a window to dereference.
  context_->MissedItemsWnd = window;
}

TEST_F(MissedReportTest, EveryMissedQuestionWithItsAnswersExplanationAndReferences) {
  samples::QuestionRecord first = Row("<b>x</b>", {"a", "b", "c", "d"}, "A");
  first.memos["FEEDBACK"] = {"Because one", "and because two"};
  first.texts["CHAPTER"] = "Chapter 3";
  first.texts["TOPIC1"] = "Alpha";
  first.texts["TOPIC3"] = "Gamma";
  // Answer A is empty here but is still listed as "A. ".
  samples::QuestionRecord second = Row("Second", {"", "b", "c", "d", "e"}, "ABC");
  second.texts["TOPIC1"] = "Only when missed";
  // Answered correctly below ("C"), so neither its question nor its TOPIC2 may appear in the
  // report.
  samples::QuestionRecord right = Row("Right", {"a", "b", "c"}, "C");
  right.texts["TOPIC2"] = "Never shown";
  // The stored "\r\n" splits the question into two report lines, "Two" and "lines".
  samples::QuestionRecord unreached = Row("Two\r\nlines", {"a", "b"}, "B");
  // Three answers for four rows: the row answered "C" is correct, and the fourth row is never
  // reached, so it gets no answer entries.
  MissedStart({first, right, second, unreached}, {"B", "C", "AB"});
  // Both switches set to "1" so that the chapter and topic lines are included for the rows that
  // have them.
  context_->Values.ShowChapter = "1";
  context_->Values.ShowLinks = "1";

  // Each missed block runs question, lettered answers, your answer, the correct answer, an empty
  // line, the explanation, then chapter and topics, and ends with two empty lines; only non-empty
  // topics are listed (the first row has no TOPIC2).
  const Lines expected = {
      "Missed Questions Report", "",
      // The question text as written, never taken for markup.
      "<b>x</b>", "A. a", "B. b", "C. c", "D. d", "You answered: B    ", "The correct answer is: A",
      "", "Because one", "and because two", "Chapter 3", "Associated Topics:", "Alpha", "Gamma", "",
      "",
      // Answer A even when empty; E when it has a text; no explanation gives an empty line.
      "Second", "A. ", "B. b", "C. c", "D. d", "E. e", "You answered: AB   ",
      "The correct answer is: ABC", "", "", "Associated Topics:", "Only when missed", "", "",
      // Never reached: no answer stored, five blanks.
      "Two", "lines", "A. a", "B. b", "You answered:      ", "The correct answer is: B", "", "", "",
      ""};
  EXPECT_EQ(MissedReport(), expected);
  // Record 4 is the unreached row, the last one the report visited.
  EXPECT_EQ(context_->Questions->QuestionTable->RecNo(), 4) << "left on the last missed question";
  // A second press writes the report afresh.
  EXPECT_EQ(MissedReport(), expected);
}

TEST_F(MissedReportTest, ChapterAndTopicsOnlyWhenSwitchedOnAndNotEmpty) {
  samples::QuestionRecord row = Row("Q", {"a", "b"}, "A");
  row.memos["FEEDBACK"] = {"Why"};
  row.texts["CHAPTER"] = "Chapter 9";
  row.texts["TOPIC2"] = "Beta";
  samples::QuestionRecord bare = Row("Bare", {"a", "b"}, "A");
  // Both rows are answered "B" against "A", so both are missed in every case below.
  MissedStart({row, bare}, {"B", "B"});
  const Lines head = {"Missed Questions Report",  "", "Q",  "A. a", "B. b", "You answered: B    ",
                      "The correct answer is: A", "", "Why"};
  // The bare row has no explanation, chapter or topics, so its lines stay the same whatever the
  // switches say: no "Associated Topics:" heading is written when there are no topics.
  const Lines bare_lines = {
      "Bare", "A. a", "B. b", "You answered: B    ", "The correct answer is: A", "", "", "", ""};
  struct Case {
    const char* chapter;
    const char* links;
    Lines refs;
  };
  // Only "1" switches a part on; "0" and "" both leave it out. The row has only TOPIC2, so the
  // topic list is just "Beta".
  const Case cases[] = {
      {"1", "1", {"Chapter 9", "Associated Topics:", "Beta"}},
      {"0", "1", {"Associated Topics:", "Beta"}},
      {"1", "0", {"Chapter 9"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    // Labels each failure with its switches, as in "1/0".
    SCOPED_TRACE(std::string(c.chapter) + "/" + c.links);
    context_->Values.ShowChapter = c.chapter;
    context_->Values.ShowLinks = c.links;
    Lines expected = head;
    expected.insert(expected.end(), c.refs.begin(), c.refs.end());
    // The two empty lines that close the first row's block.
    expected.insert(expected.end(), {"", ""});
    expected.insert(expected.end(), bare_lines.begin(), bare_lines.end());
    EXPECT_EQ(MissedReport(), expected);
  }
}

// Memo lines longer than the memo device reads as one line (other programs store a paragraph as
// one line) show in the question window, copy and print whole; lines ended in the memo stay
// lines.
TEST_F(MissedReportTest, LongMemoLinesShowCopyAndPrintWhole) {
  using testing_support::memo::Paragraph;
  const std::string question = Paragraph(700), a = Paragraph(252), b = Paragraph(253),
                    c = Paragraph(255), why = Paragraph(300);
  samples::QuestionRecord row = Row(question, {a, b, c}, "A");
  // Replaces the one-line question that Row set with two lines: the long one, then a short one.
  row.memos["QUESTION"] = {question, "Which one?"};
  // The empty middle line must survive as an empty line in the window, the copy and the report.
  row.memos["FEEDBACK"] = {why, "", "Short."};
  MissedStart({row}, {"B"});
  app::TQuestions& w = *context_->Questions;
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  EXPECT_EQ(w.QuestionText->toPlainText(), q(question + "\nWhich one?"));
  EXPECT_EQ(w.AnswerEdits[0]->toPlainText(), q(a));
  EXPECT_EQ(w.AnswerEdits[1]->toPlainText(), q(b));
  EXPECT_EQ(w.AnswerEdits[2]->toPlainText(), q(c));
  // The explanation is shown only after the answers are revealed.
  w.ShowAnswersBtn->click();
  EXPECT_EQ(w.FeedBackEdit->toPlainText(), q(why + "\n\nShort."));

  w.CopyQuestionItem->trigger();
  const auto copies = services_->CallsOf("SetClipboard");
  ASSERT_EQ(copies.size(), 1u);
  // The copy holds the question lines, the answer texts without letters, and the explanation
  // lines, in that order, with no answered or correct-answer lines.
  EXPECT_EQ(copies[0].args[0].split('\n'),
            QStringList({q(question), "Which one?", q(a), q(b), q(c), q(why), "", "Short."}));

  const Lines report = MissedReport();
  const Lines expected = {"Missed Questions Report",
                          "",
                          question,
                          "Which one?",
                          "A. " + a,
                          "B. " + b,
                          "C. " + c,
                          "You answered: B    ",
                          "The correct answer is: A",
                          "",
                          why,
                          "",
                          "Short.",
                          "",
                          ""};
  EXPECT_EQ(report, expected);
  Missed().PrintBtn->click();
  ASSERT_EQ(services_->printed().size(), 1u);
  // The print gets the memo's text exactly as it is shown.
  EXPECT_EQ(services_->printed()[0].text, Missed().ReportMemo->toPlainText());
}

// Turns the line end after each of `lines` in the memo file of `folder` into a soft return
// (0x8D LF), as an editor stores the places where it wrapped a paragraph.
void SoftenReturns(const std::string& folder, const Lines& lines) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Only files with a ".dbt" extension are changed; the comparison ignores case.
    if (QString::fromStdString(entry.path().extension().string()).toLower() != ".dbt") continue;
    std::string bytes = ReadFileBytes(entry.path().string());
    for (const std::string& line : lines) {
      // Only the first occurrence of each line followed by CR LF is changed.
      const size_t at = bytes.find(line + "\r\n");
      // On a miss, ASSERT_NE returns from this function, so that file is not written back.
      ASSERT_NE(at, std::string::npos) << line;
      // Overwrites the CR that follows the line, keeping the LF.
      bytes[at + line.size()] = '\x8D';
    }
    WriteFileBytes(entry.path().string(), bytes);
  }
}

// The number of lines the paragraph `text` of `document` takes, laid out at the document's
// width (0 when no paragraph is `text`).
int ParagraphLines(QTextDocument* document, const QString& text) {
  // Forces the layout so that each block's line count reflects the document's current width.
  document->documentLayout()->documentSize();  // lays the text out
  for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
    // Matches a block only by exact text; the first match wins.
    if (block.text() == text) return block.layout()->lineCount();
  }
  return 0;
}

// A soft return inside a paragraph reads as one blank (none added beside a blank) wherever the
// program shows, copies or prints the memo, and the paragraph wraps to the window; a hard
// return stays a line break.
TEST_F(MissedReportTest, SoftReturnsJoinTheParagraphInTheWindowCopyAndReport) {
  using testing_support::memo::Paragraph;
  const std::string first = Paragraph(90), second = Paragraph(80);
  // The question is set from the memo below; answer A's text is replaced by the ANSWERA memo,
  // whose first line already ends in a blank, so joining it must not add a second blank.
  samples::QuestionRecord row = Row("", {"Alpha part ", "b"}, "A");
  row.memos["QUESTION"] = {first, second, "Pick one."};
  row.memos["ANSWERA"] = {"Alpha part ", "two"};
  row.memos["FEEDBACK"] = {"Because the", "text says so.", "", "Short."};
  // The definition and table are written by hand rather than through MissedStart, because the soft
  // returns must be put into the memo file before the windows read it.
  WriteTestDefinition(folder() + "t.ini", {});
  WriteQuestionTable(folder() + "t.dbf", {row});
  // Softens the returns after the long first question line, after "Alpha part " and after "Because
  // the". The ends of "Pick one." and of "text says so." stay hard returns.
  SoftenReturns(folder(), {first, "Alpha part ", "Because the"});
  CreateWindows();
  ShowAndActivate(context_->StartUp);
  RefsBeginItems({row}, -1);
  app::TControlForm& control = *context_->ControlForm;
  // The single answer is stored already padded to five characters, as MissedStart does.
  control.userAnswers.Add("B    ");
  control.marked.Add("o");
  control.incompletes.Add("o");
  control.Objective.Add("Objective one");

  app::TQuestions& w = *context_->Questions;
  const QString question = QString::fromStdString(first + " " + second);
  EXPECT_EQ(w.QuestionText->toPlainText(), question + "\nPick one.");
  EXPECT_EQ(w.AnswerEdits[0]->toPlainText(), "Alpha part two");
  // More than one laid-out line shows that the joined paragraph wraps at the editor's width.
  EXPECT_GT(ParagraphLines(w.QuestionText->document(), question), 1) << "wrapped to the window";
  w.ShowAnswersBtn->click();
  EXPECT_EQ(w.FeedBackEdit->toPlainText(), "Because the text says so.\n\nShort.");

  w.CopyQuestionItem->trigger();
  const auto copies = services_->CallsOf("SetClipboard");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].args[0].split('\n'),
            QStringList({question, "Pick one.", "Alpha part two", "b", "Because the text says so.",
                         "", "Short."}));

  const Lines expected = {"Missed Questions Report",
                          "",
                          first + " " + second,
                          "Pick one.",
                          "A. Alpha part two",
                          "B. b",
                          "You answered: B    ",
                          "The correct answer is: A",
                          "",
                          "Because the text says so.",
                          "",
                          "Short.",
                          "",
                          ""};
  EXPECT_EQ(MissedReport(), expected);
  // The report's copy of the joined paragraph also wraps at the report memo's width.
  EXPECT_GT(ParagraphLines(Missed().ReportMemo->document(), question), 1)
      << "wrapped to the window";
  Missed().PrintBtn->click();
  ASSERT_EQ(services_->printed().size(), 1u);
  EXPECT_EQ(services_->printed()[0].text, Missed().ReportMemo->toPlainText());
}

TEST_F(MissedReportTest, PrintExitAndAFailedPrint) {
  MissedStart({Row("Q", {"a", "b"}, "A")}, {"B"});
  MissedReport();
  Missed().PrintBtn->click();
  ASSERT_EQ(services_->printed().size(), 1u);
  // The print title differs from the window title.
  EXPECT_EQ(services_->printed()[0].title, "Missed Items Report");
  EXPECT_EQ(services_->printed()[0].text, Missed().ReportMemo->toPlainText());

  // The next print fails with this message, and the scripted box expects that same text;
  // ScriptDone confirms the box was shown.
  services_->set_print_result({false, "No printer is installed"});
  services_->AnswerBox(platform::kResultOk, "No printer is installed");
  Missed().PrintBtn->click();
  EXPECT_TRUE(services_->ScriptDone());
  // A failed print does not end the program.
  EXPECT_FALSE(platform::gui::TerminateRequested());

  Missed().ExitBtn->click();
  EXPECT_TRUE(platform::gui::TerminateRequested());
  // Exit both requests termination and ends with a Quit call to the services.
  EXPECT_EQ(services_->CallKinds().back(), "Quit");
}

TEST_F(MissedReportTest, ClosingTheReportGoesBackToTheResultsWhichWriteTheScoreFileAgain) {
  MissedStart({Row("Q", {"a", "b"}, "A"), Row("R", {"a", "b"}, "B")}, {"B", "B"});
  // Precondition: score writing is switched on, without which no score file would appear.
  ASSERT_EQ(context_->Values.WriteScores, "1");
  context_->ControlForm->GradeTest();
  ASSERT_TRUE(WaitForActivation(context_->Results));
  const std::string score = MissedScorePath();
  ASSERT_TRUE(std::filesystem::exists(score));

  for (const char* how : {"Close Window", "frame"}) {
    SCOPED_TRACE(how);
    MissedReport();
    ASSERT_TRUE(WaitForActivation(&Missed()));
    // Removing the file first means that its reappearance proves the results window wrote it
    // again.
    std::filesystem::remove(score);
    if (std::string(how) == "frame") {
      QCloseEvent event;
      // Sending the close event directly, as the frame's close button would, does not hide the
      // widget itself, so the test hides it by hand after checking that the event was accepted.
      QCoreApplication::sendEvent(&Missed(), &event);
      EXPECT_TRUE(event.isAccepted());
      Missed().hide();
    } else {
      Missed().CloseWndBtn->click();
    }
    EXPECT_TRUE(Missed().isHidden());
    EXPECT_TRUE(context_->Results->isVisible());
    // Waits up to 5000 ms, since the rewrite may happen after the close returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(score); }, 5000));
  }
}

}  // namespace
}  // namespace testing_support
