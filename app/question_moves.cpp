// Storing and moving in the question window: what the user did on an item goes into the
// controller's per-question lists (the mark, the completeness, the answer letters, the
// objective), the window steps to another item (Next, Previous, the item review, the walk
// through the marked and the incomplete items), and the stored mark and answers of the item it
// arrives at are put back. A second file of TQuestions' member functions: question_window.cpp
// builds the window and shows an item's record.
#include <algorithm>
#include <string>
#include <utility>

#include "app/app_context.h"
#include "app/item_review_window.h"
#include "app/question_window.h"
#include "app/test_controller.h"
#include "engine/utils.h"
#include "platform/gui/text.h"

namespace app {
namespace {

using components::TrsCheckModel;
using platform::gui::QStringToAnsi;

bool Contains(const std::string& text, char letter) {
  return text.find(letter) != std::string::npos;
}

TControlForm& Control() { return *Ctx().ControlForm; }

// Entry n of `list` set to `value` the way the stored lists are kept: a list short of n gets
// `value` appended first, and it is set at n once the list reaches n (a list one entry short
// thus gets it at n - 1 and at n).
void StoreEntry(TTestList& list, int32_t n, const std::string& value) {
  if (list.Count() < n) list.Add(value);
  if (list.Count() >= n) SetEntry(list, n, value);
}

}  // namespace

void SetEntry(TTestList& list, int32_t index, std::string text) {
  // Inserting at `index` and deleting the entry after it replaces an existing entry; at
  // `index` == Count() the insert appends and there is nothing after it to delete.
  if (index >= 0 && index < list.Count()) {
    list.Set(index, std::move(text));
  } else {
    list.Insert(index, std::move(text));
  }
}

// ---- Restoring an item's state

void TQuestions::RestoreItemState() {
  const int32_t item = Ctx().Test.CurrentItem;
  const TControlForm& control = Control();
  if (control.marked.Count() > item) {
    MarkCheckBox->setChecked(Contains(control.marked[item], 'M'));
    TickFromAnswers(control.userAnswers[item]);
  }
  if (control.marked.Count() <= item) MarkCheckBox->setChecked(false);
  SetItemCaption(Ctx().Test.QuestionCount);
}

void TQuestions::AnswerMemoAChange() {
  if (!isVisible()) return;
  const int32_t item = Ctx().Test.CurrentItem;
  const TControlForm& control = Control();
  if (control.marked.Count() > item) {
    MarkCheckBox->setChecked(Contains(control.marked[item], 'M'));
    AnswerBoxes[0]->SetChecked(Contains(engine::AllTrim(control.userAnswers[item]), 'A'));
  }
  if (control.marked.Count() <= item) MarkCheckBox->setChecked(false);
}

void TQuestions::SetItemCaption(int32_t length) {
  setWindowTitle(QString("Item %1 of %2").arg(Ctx().Test.CurrentItem).arg(length));
}

void TQuestions::TickFromAnswers(const std::string& answers) {
  const std::string letters = engine::AllTrim(answers);
  for (int i = 0; i < 5; ++i) Box(i)->SetChecked(Contains(letters, static_cast<char>('A' + i)));
}

// ---- Storing and moving

int32_t TQuestions::TestLength() const { return StrToInt(Control().OnTest->text()); }

std::string TQuestions::TickedLetters() const {
  std::string letters;
  for (int i = 0; i < 5; ++i) {
    if (Box(i)->Checked()) letters += static_cast<char>('A' + i);
  }
  return letters;
}

void TQuestions::GoToItem(int32_t item) { QuestionTable->Go(StrToInt(Control().RecordNo[item])); }

std::string TQuestions::DisplayLine() const {
  return TControlForm::DisplayLine(QuestionMemo->Text());
}

void TQuestions::StoreState(int32_t n) {
  TControlForm& c = Control();
  const std::string mark = MarkCheckBox->isChecked() ? "M" : "o";
  std::string letters = TickedLetters();
  const std::string objective = QStringToAnsi(Objective->text());
  StoreEntry(c.marked, n, mark);
  StoreEntry(c.incompletes, n, letters.empty() ? "I" : "o");
  letters.resize(5, ' ');
  if (c.userAnswers.Count() >= n) {
    SetEntry(c.userAnswers, n, letters);
    SetEntry(c.Objective, n, objective);
  }
  if (c.userAnswers.Count() < n) {
    c.userAnswers.Add(letters);
    c.Objective.Add(objective);
  }
}

void TQuestions::StoreCurrentItem() {
  TControlForm& c = Control();
  const int32_t n = Ctx().Test.CurrentItem;
  if (TestLength() < n) return;
  if (c.QuestionList.Count() <= n) c.QuestionList.Add(DisplayLine());
  StoreState(n);
}

void TQuestions::NewNextBtnClick() {
  Ctx().Test.ReviewFlag = 0;
  StoreCurrentItem();
  if (LastItemStored()) {
    if (Ctx().ItemReview != nullptr) Ctx().ItemReview->show();
    hide();
  }
  StepToNextItem();
}

bool TQuestions::LastItemStored() {
  const TTestState& test = Ctx().Test;
  return Control().marked.Count() > TestLength() && test.CurrentItem == TestLength() &&
         test.ReviewFlag == 0;
}

void TQuestions::StepToNextItem() {
  TTestState& test = Ctx().Test;
  if (test.QuestionCount > test.CurrentItem) {
    ++test.CurrentItem;
    GoToItem(test.CurrentItem);
  }
  RestoreItemState();
}

void TQuestions::newPrevBtnClick() {
  TTestState& test = Ctx().Test;
  TControlForm& c = Control();
  test.ReviewFlag = 1;
  const int32_t n = test.CurrentItem;
  if (TestLength() >= n) {
    if (n == test.QuestionCount && c.QuestionList.Count() <= n) c.QuestionList.Add(DisplayLine());
    StoreEntry(c.marked, n, MarkCheckBox->isChecked() ? "M" : "o");
    std::string letters = TickedLetters();
    if (c.incompletes.Count() >= n) SetEntry(c.incompletes, n, letters.empty() ? "I" : "o");
    letters.resize(5, ' ');
    if (c.userAnswers.Count() >= n) {
      SetEntry(c.userAnswers, n, letters);
    } else {
      c.userAnswers.Add(letters);
    }
    if (c.Objective.Count() <= n) c.Objective.Add(QStringToAnsi(Objective->text()));
  }
  if (test.CurrentItem > 1) {
    --test.CurrentItem;
    GoToItem(test.CurrentItem);
  }
  // Not RestoreItemState: the entries are read unchecked, and an item without them raises the
  // list's index error.
  const int32_t item = test.CurrentItem;
  MarkCheckBox->setChecked(Contains(c.marked[item], 'M'));
  TickFromAnswers(c.userAnswers[item]);
  SetItemCaption(test.QuestionCount);
}

void TQuestions::ItemReviewBtnClick() {
  TControlForm& c = Control();
  const int32_t n = Ctx().Test.CurrentItem;
  if (TestLength() >= n) {
    if (c.QuestionList.Count() <= n) {
      // Not DisplayLine: the first 63 characters, whatever line breaks they hold.
      const std::string question = QuestionMemo->Text();
      std::string line = question.substr(0, 63);
      if (question.size() > 63) line += "...";
      c.QuestionList.Add(engine::AllTrim(line));
    }
    StoreState(n);
  }
  if (Ctx().ItemReview != nullptr) Ctx().ItemReview->show();
  hide();
  for (QPushButton* walk : {NextMarkedBtn, PrevMarkedBtn, NextIncompleteBtn, PrevIncompleteBtn})
    walk->hide();
}

void TQuestions::StoreForWalk() {
  TControlForm& c = Control();
  const int32_t n = Ctx().Test.CurrentItem;
  // Not StoreState: the mark is appended or set (never both), and no answers are appended.
  const std::string mark = MarkCheckBox->isChecked() ? "M" : "o";
  if (c.marked.Count() < n) {
    c.marked.Add(mark);
  } else {
    SetEntry(c.marked, n, mark);
  }
  std::string letters = TickedLetters();
  StoreEntry(c.incompletes, n, letters.empty() ? "I" : "o");
  letters.resize(5, ' ');
  if (c.userAnswers.Count() >= n) {
    SetEntry(c.userAnswers, n, letters);
    SetEntry(c.Objective, n, QStringToAnsi(Objective->text()));
  }
}

void TQuestions::Walk(QListWidget* list, QPushButton* opposite, QPushButton* own,
                      bool prev_marked) {
  TTestState& test = Ctx().Test;
  TControlForm& c = Control();
  opposite->setEnabled(true);
  StoreForWalk();
  const QString current = QString::number(test.CurrentItem);
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text() != current) continue;
    if (i + 1 < list->count()) {
      own->setEnabled(true);
      test.CurrentItem = StrToInt(list->item(i + 1)->text());
      GoToItem(test.CurrentItem);
      // The move rebuilt the list: its last line is read afresh.
      if (list->count() > 0 &&
          list->item(list->count() - 1)->text() == QString::number(test.CurrentItem)) {
        own->setEnabled(false);
      }
    } else {
      own->setEnabled(false);
      if (prev_marked && markedList->count() == 1) {
        PrevMarkedBtn->setEnabled(false);
        NextMarkedBtn->setEnabled(false);
      }
    }
    return;
  }

  // The current item is not in the list: it is stored and shown again.
  const int32_t length = TestLength();
  if (length >= test.CurrentItem) StoreState(test.CurrentItem);
  if (c.userAnswers.Count() <= test.CurrentItem && c.incompletes.Count() == test.CurrentItem + 1) {
    NextIncompleteBtn->setEnabled(false);
  }
  test.CurrentItem = std::min(test.CurrentItem, test.QuestionCount);
  const int32_t item = test.CurrentItem;
  const bool single = c.correctAnswers[item].size() < 2;
  SetBoxStyle(single ? TrsCheckModel::csRound : TrsCheckModel::csSquareCheck, single ? 1 : 0);
  MarkCheckBox->setChecked(c.marked[item] == "M");
  TickFromAnswers(c.userAnswers[item]);
  AnswerBoxes[4]->setVisible(!AnswerMemos[4]->Text().empty());
  SetItemCaption(length);
}

void TQuestions::NextMarkedBtnClick() { Walk(markedList, PrevMarkedBtn, NextMarkedBtn, false); }

void TQuestions::PrevMarkedBtnClick() { Walk(markedListP, NextMarkedBtn, PrevMarkedBtn, true); }

void TQuestions::NextIncompleteBtnClick() {
  Walk(incompleteList, PrevIncompleteBtn, NextIncompleteBtn, false);
}

void TQuestions::PrevIncompleteBtnClick() {
  Walk(incompleteListP, NextIncompleteBtn, PrevIncompleteBtn, false);
}

}  // namespace app
