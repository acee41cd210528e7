// Texts of one run of 1 MiB without a line-break opportunity (a question's memo, its answer and
// explanation, a text exhibit, a notes file): each window lays them out, wrapped to its width,
// and copies, prints and saves them as stored.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <filesystem>
#include <string>
#include <vector>

#include "app/exhibit_window.h"
#include "app/missed_items_window.h"
#include "app/notes_window.h"
#include "app/question_window.h"
#include "app/results_window.h"
#include "app/test_controller.h"
#include "tests/app/app_fixture.h"

namespace testing_support {
namespace {

// `size` letters, a to z over and over, from `first`: no line-break opportunity anywhere.
std::string Letters(size_t size, char first = 'a') {
  std::string run(size, ' ');
  for (size_t i = 0; i < size; ++i) run[i] = static_cast<char>('a' + (first - 'a' + i) % 26);
  return run;
}

const size_t kMiB = size_t{1} << 20;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The lines the paragraph `text` of the edit's document was laid out in (0 when no paragraph is
// `text`); every line fits the edit's width. The layout is made here when the edit has not
// made it yet.
int LaidOutLines(QTextEdit* edit, const QString& text) {
  QTextDocument* document = edit->document();
  document->documentLayout()->documentSize();
  for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
    if (block.text() != text) continue;
    QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      EXPECT_LE(layout->lineAt(i).naturalTextWidth(), edit->viewport()->width()) << "line " << i;
    }
    return layout->lineCount();
  }
  return 0;
}

int LaidOutLines(QPlainTextEdit* edit) {
  QCoreApplication::processEvents();  // a plain-text edit lays out the blocks it shows
  QTextLayout* layout = edit->document()->firstBlock().layout();
  for (int i = 0; i < layout->lineCount(); ++i) {
    EXPECT_LE(layout->lineAt(i).naturalTextWidth(), edit->viewport()->width()) << "line " << i;
  }
  return layout->lineCount();
}

class LongLineTest : public AppTest {};

TEST_F(LongLineTest, TheQuestionWindowShowsCopiesAndReportsOneRunOfAMiB) {
  const std::string question = Letters(kMiB), answer = Letters(kMiB, 'b'), why = Letters(kMiB, 'c');
  samples::QuestionRecord row = QuestionItemRow({answer, "Short answer"}, "B");
  row.memos["QUESTION"] = {question};
  row.memos["FEEDBACK"] = {why};
  samples::QuestionRecord plain = QuestionItemRow({"One", "Two"}, "A");
  plain.memos["QUESTION"] = {"An ordinary question that wraps between its words."};
  QuestionStart({row, plain}, 1);
  app::TQuestions& w = *context_->Questions;

  EXPECT_EQ(w.QuestionText->toPlainText(), Q(question));
  EXPECT_GT(LaidOutLines(w.QuestionText, Q(question)), 1000) << "wrapped to the window";
  // Answer A's edit takes typing: its text is the memo's, laid out the same way.
  EXPECT_FALSE(w.AnswerEdits[0]->isReadOnly());
  EXPECT_EQ(w.AnswerEdits[0]->toPlainText(), Q(answer));
  EXPECT_GT(LaidOutLines(w.AnswerEdits[0], Q(answer)), 1000);
  w.ShowAnswersBtn->click();
  EXPECT_EQ(w.FeedBackEdit->toPlainText(), Q(why));
  EXPECT_GT(LaidOutLines(w.FeedBackEdit, Q(why)), 1000);

  // Copies take the text as stored.
  w.QuestionText->setFocus();
  w.QuestionText->selectAll();
  w.CopyItem->trigger();
  auto copies = services_->CallsOf("SetClipboard");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].args[0], Q(question));
  w.CopyQuestionItem->trigger();
  copies = services_->CallsOf("SetClipboard");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[1].args[0].split('\n'),
            QStringList({Q(question), Q(answer), "Short answer", Q(why)}));

  // The report of the missed question shows and prints the memos as stored.
  app::TControlForm& control = *context_->ControlForm;
  control.userAnswers.Add("A    ");
  control.marked.Add("o");
  control.incompletes.Add("o");
  control.Objective.Add("Objective one");
  context_->Results->ShowMeWhatIMissedBtn->click();
  QTextEdit* report = context_->MissedItemsWnd->ReportMemo;
  const QStringList lines = report->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 11);
  EXPECT_EQ(lines[2], Q(question));
  EXPECT_EQ(lines[3], Q("A. " + answer));
  EXPECT_EQ(lines[8], Q(why));
  EXPECT_GT(LaidOutLines(report, Q(question)), 1000);
  context_->MissedItemsWnd->PrintBtn->click();
  ASSERT_EQ(services_->printed().size(), 1u);
  EXPECT_EQ(services_->printed()[0].text, report->toPlainText());

  // The next question, of ordinary words, wraps between them again.
  context_->Test.CurrentItem = 1;
  w.QuestionTable->Go(2);
  EXPECT_EQ(w.QuestionText->document()->defaultTextOption().wrapMode(),
            QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST_F(LongLineTest, ATextExhibitOfOneRunOfAMiBShowsWrapped) {
  ExhibitOpenTest({"run.txt"});
  std::filesystem::create_directories(folder() + "EX12345");
  const std::string run = Letters(kMiB);
  WriteFileBytes(folder() + "EX12345/run.txt", run);
  ASSERT_TRUE(ExhibitShow(1));
  QPlainTextEdit* viewer = context_->ExhibitWnd->TextViewer;
  EXPECT_EQ(viewer->toPlainText(), Q(run));
  EXPECT_GT(LaidOutLines(viewer), 1000) << "wrapped to the window";
}

TEST_F(LongLineTest, NotesOpenShowAndSaveOneRunOfAMiBAsStored) {
  CreateWindows();
  context_->Values.DbfName = "AB12345.dbf";
  context_->Values.AppDir = folder();
  app::TNotes* notes = context_->Notes;
  ASSERT_TRUE(ShowAndActivate(notes));
  const std::string run = Letters(kMiB);
  WriteFileBytes(folder() + "run.txt", run);
  services_->AnswerOpenDialog(Q(folder() + "run.txt"));
  notes->OpenClick();
  EXPECT_EQ(notes->NotesEdit->toPlainText(), Q(run));
  EXPECT_GT(LaidOutLines(notes->NotesEdit), 1000) << "wrapped to the window";

  // Typed on after the run, and saved: the file holds what was opened and typed, nothing more.
  QTextCursor end = notes->NotesEdit->textCursor();
  end.movePosition(QTextCursor::End);
  notes->NotesEdit->setTextCursor(end);
  notes->NotesEdit->insertPlainText("z\nnext line");
  services_->AnswerSaveDialog(Q(folder() + "saved.txt"));
  notes->SaveClick();
  EXPECT_EQ(ReadFileBytes(folder() + "saved.txt"), run + "z\r\nnext line");
}

}  // namespace
}  // namespace testing_support
