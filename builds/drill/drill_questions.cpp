#include "builds/drill/drill_questions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTextCursor>
#include <initializer_list>

#include "app/app_context.h"
#include "app/test_controller.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"

namespace drill {
namespace {

constexpr int kClientWidth = 629;
constexpr int kClientHeight = 412;

bool IsPasteKey(QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  return key->matches(QKeySequence::Paste) ||
         (key->key() == Qt::Key_V && key->modifiers() == Qt::ControlModifier);
}

// The standard background of an edit: the pad's colour when it shows no answers.
QColor StandardBackground(const QWidget* edit) {
  return QApplication::palette(edit).color(QPalette::Active, QPalette::Base);
}

}  // namespace

TQuestions::TQuestions() {
  // The client area is one pixel wider than the study's.
  const int menu_height = MainMenu->height();
  setFixedSize(kClientWidth, kClientHeight + menu_height);
  MainMenu->setGeometry(0, 0, kClientWidth, menu_height);
  ClientArea->setGeometry(0, menu_height, kClientWidth, kClientHeight);
  StatusLine->setGeometry(0, kClientHeight - 19, kClientWidth, 19);

  // Edit: Copy and Paste; there is no copy of the whole question.
  delete CopyQuestionItem;
  CopyQuestionItem = nullptr;
  PasteItem = EditMenu->addAction("Paste");
  PasteItem->setObjectName("PasteItem");
  PasteItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  platform::gui::GuardedConnect(PasteItem, &QAction::triggered, this, &TQuestions::PasteItemClick);

  // The card: a deeper band and question, and the pad below them in place of the answer rows.
  ItemPage->resize(610, ItemPage->height());
  QuestionBand->resize(610, 106);
  QuestionText->resize(QuestionText->width(), 90);
  AnswerPad = new app::TRichEdit(ItemPage);
  AnswerPad->setObjectName("AnswerPad");
  AnswerPad->setGeometry(0, 104, 617, 161);
  AnswerPad->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  AnswerPad->setAcceptRichText(false);
  AnswerPad->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Its copy and paste keys go through the menu's handlers, and it has no menu of its own that
  // would go past them.
  AnswerPad->installEventFilter(this);
  AnswerPad->setContextMenuPolicy(Qt::NoContextMenu);
  // The answer rows and the mark stay hidden; the answer edits still receive the texts.
  MarkCheckBox->hide();
  for (int i = 0; i < 5; ++i) Box(i)->hide();
  for (int i = 0; i < 5; ++i) AnswerEdit(i)->hide();
  // No path of the drill shows the item review: its button has no handler.
  QObject::disconnect(ItemReviewBtn, &QPushButton::clicked, nullptr, nullptr);

  // The study's chapter edit stays, hidden for good: the study's routines show and hide the
  // chapter through ChapterRefControl, which gives this label.
  ChapterRef = new components::TWenText(ReferenceBox);
  ChapterRef->setObjectName("ChapterRef");
  ChapterRef->setGeometry(8, 13, 482, 52);
  ChapterRef->setWordWrap(true);
  ChapterRef->SetDataSource(QuestionTable.get());
  ChapterRef->SetDataField("chapter");
  ChapterRef->hide();

  Drumel = new components::TWenCheckBox(ClientArea);
  Drumel->setObjectName("Drumel");
  Drumel->setText("Drumel");
  Drumel->SetValueChecked("true");
  Drumel->SetValueUnChecked("false");
  Drumel->SetDataSource(QuestionTable.get());
  Drumel->SetDataField("Drumel");
  Drumel->hide();
}

QString TQuestions::StatusText() const {
  return QString("Time remaining: %1 minutes").arg(app::Ctx().Values.MinutesLeft);
}

// ---- Showing a card

void TQuestions::QuestionTableDataChange(components::TWenDataSource*, components::TWenField*) {
  // A card keeps no state of its own (no answer layout, check style or number lists): before
  // the first show nothing follows the moves, and the controls follow every move after it.
  if (ShownOnce()) ShowCard();
}

void TQuestions::ShowItem() { ShowCard(); }

void TQuestions::ShowCard() {
  SetEditColor(AnswerPad, StandardBackground(AnswerPad));
  // Only Previous is switched off on arrival: Next on the last card leads to the drill's end.
  // Before the first card OnTest holds no number, and nothing here reads it.
  if (app::Ctx().Test.CurrentItem == 1) newPrevBtn->setEnabled(false);
  StatusLine->SetSimpleText(StatusText());
  HideReferences();
  ShowTexts(false);
  FitQuestionWidth();
  EnableExhibit();
  RestoreItemState();
  update();
  QuestionText->viewport()->update();
  AnswerPad->clear();
  AnswerPad->setFocus();
}

// ---- Moving

void TQuestions::NewNextBtnClick() {
  newPrevBtn->setEnabled(true);
  app::Ctx().Test.ReviewFlag = 0;
  StoreCurrentItem();
  if (LastItemStored()) {
    platform::gui::Services::Current().ShowMessage(
        QStringLiteral("You have completed this all questions in this Drumel set."), this);
    NewNextBtn->setEnabled(false);
  }
  StepToNextItem();
}

void TQuestions::newPrevBtnClick() {
  NewNextBtn->setEnabled(true);
  app::TQuestions::newPrevBtnClick();
}

// ---- The countdown

void TQuestions::CountdownTimer() {
  if (!TickCounts()) return;
  TickDisplays(QString());
  if (app::Ctx().Values.MinutesLeft >= 1) return;
  StatusLine->SetSimpleText(QStringLiteral("Time Expired"));
  // Off before the box: the box runs the event loop, and a tick arriving meanwhile finds the
  // timer stopped and does nothing.
  Countdown->stop();
  platform::gui::Services::Current().ShowMessage(
      QStringLiteral("The time allocated for this test has expired."), this);
}

// ---- Answers and the clipboard

void TQuestions::ShowAnswersBtnClick() {
  GoToBtn->hide();
  const QString feedback = FeedbackMemo->toPlainText();
  FeedBackEdit->setPlainText(feedback);
  AnswerPad->clear();
  QTextCursor cursor(AnswerPad->document());
  bool first = true;
  for (int i = 0; i < 5; ++i) {
    if (CorrectFlag(i)->checkState() != Qt::Checked) continue;
    // One line for each answer, as plain text.
    if (!first) cursor.insertBlock();
    first = false;
    cursor.insertText(AnswerMemo(i)->toPlainText());
  }
  SetEditColor(AnswerPad, QColor(255, 255, 128));
  FeedBackEdit->setVisible(!feedback.isEmpty());
  TopicList->hide();
  ChapterRef->hide();
}

bool TQuestions::eventFilter(QObject* watched, QEvent* event) {
  if (RouteEditKey(event, IsPasteKey(event), [this] { PasteItemClick(); })) return true;
  return app::TQuestions::eventFilter(watched, event);
}

void TQuestions::CopyItemClick() {
  app::TRichEdit* const edit = FocusedEdit({AnswerPad, QuestionText});
  if (edit != nullptr) CopySelection(edit);
}

void TQuestions::PasteItemClick() {
  app::TRichEdit* const edit = FocusedEdit({QuestionText, AnswerPad});
  if (edit == nullptr || edit->isReadOnly()) return;
  edit->insertPlainText(platform::gui::Services::Current().ClipboardText());
}

}  // namespace drill
