#include "builds/exam/exam_questions.h"

#include <QFont>
#include <QPalette>
#include <initializer_list>

#include "app/app_context.h"
#include "app/item_review_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace exam {
namespace {

constexpr int kClientWidth = 629;
constexpr int kClientHeight = 431;
constexpr uint32_t kBand = 8421440;  // $BBGGRR: the question's band and background
constexpr int kAnswerTops[] = {140, 187, 235, 282, 329};
constexpr int kBoxTops[] = {139, 186, 234, 281, 328};

constexpr char kExpired[] =
    "The time allocated for this test has expired. Your test will now be graded.";

void Fill(QWidget* widget, const QColor& color) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
}

void Embolden(QWidget* widget) {
  QFont bold = widget->font();
  bold.setBold(true);
  widget->setFont(bold);
}

}  // namespace

TQuestions::TQuestions() {
  using platform::gui::ColorFromBgr;
  // No menu bar: the client area is the whole window. The menu stays, hidden, with its
  // commands switched off so that none of their shortcuts reach the sheet.
  MainMenu->hide();
  for (QAction* command : {ExitItem, CopyItem, CopyQuestionItem, OpenNotesItem, StartOverItem})
    command->setEnabled(false);
  setFixedSize(kClientWidth, kClientHeight);
  ClientArea->setGeometry(0, 0, kClientWidth, kClientHeight);

  // The study's controls the sheet has no use for stay, hidden.
  for (QWidget* hidden : std::initializer_list<QWidget*>{StatusLine, ReferenceBox, ShowAnswersBtn,
                                                         ShowRefsBtn, ClipboardText, ItemPage}) {
    hidden->hide();
  }
  // There are no help or page fields on the sheet.
  for (components::TWenEdit* field :
       {top1help, top2help, top3help, top1acropg, top2acropg, top3acropg}) {
    field->SetDataSource(nullptr);
  }

  TimeLeftLabel = new QLabel(ClientArea);
  TimeLeftLabel->setObjectName("TimeLeftLabel");
  TimeLeftLabel->setGeometry(435, 5, 185, 13);
  TimeLeftLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Embolden(TimeLeftLabel);

  // The item's white panel with the band behind the question.
  ItemPanel->setGeometry(10, 22, 614, 356);
  Fill(ItemPanel, Qt::white);
  QuestionBand->setParent(ItemPanel);
  QuestionBand->setGeometry(-1, -1, 616, 103);
  Fill(QuestionBand, ColorFromBgr(kBand));
  QuestionBand->show();
  ItemPanel->lower();

  QuestionText->setGeometry(19, 32, 584, 80);
  {
    QPalette palette = QuestionText->palette();
    palette.setColor(QPalette::Base, ColorFromBgr(kBand));
    palette.setColor(QPalette::Text, Qt::white);
    QuestionText->setPalette(palette);
  }
  for (int i = 0; i < 5; ++i) {
    AnswerEdit(i)->setGeometry(55, kAnswerTops[i], 537, i == 2 ? 41 : 40);
    AnswerEdit(i)->setReadOnly(true);
    Box(i)->move(21, kBoxTops[i]);
  }
  // The five rows stand as designed: only box E follows its answer.
  AnswerEdits[4]->show();

  MarkCheckBox->setText("&Mark");
  MarkCheckBox->setToolTip(QString());
  MarkCheckBox->setGeometry(14, 3, 97, 17);

  SelectNoteLabel = new components::TWenText(ClientArea);
  SelectNoteLabel->setObjectName("SelectNoteLabel");
  SelectNoteLabel->setGeometry(11, 383, 359, 17);
  SelectNoteLabel->SetDataSource(QuestionTable.get());
  SelectNoteLabel->SetDataField("selectnote");

  newPrevBtn->setGeometry(5, 401, 90, 25);
  NewNextBtn->setGeometry(105, 401, 90, 25);
  // Shown only for a record with an exhibit.
  ExhibitBtn->setGeometry(203, 401, 90, 25);
  ExhibitBtn->setEnabled(true);
  ExhibitBtn->hide();
  ItemReviewBtn->setGeometry(300, 401, 90, 25);
  NextMarkedBtn->setGeometry(105, 401, 90, 25);
  NextIncompleteBtn->setGeometry(105, 401, 90, 25);
  PrevMarkedBtn->setGeometry(5, 401, 90, 25);
  PrevIncompleteBtn->setGeometry(5, 401, 90, 25);
  ExitBtn = app::MakeButton(ClientArea, "ExitBtn", "Exit", {534, 401, 90, 25});
  platform::gui::GuardedConnect(ExitBtn, &QPushButton::clicked, this, &TQuestions::ExitBtnClick);
}

// ---- Showing an item

void TQuestions::QuestionTableDataChange(components::TWenDataSource*, components::TWenField*) {
  // Before the first show only the item's state follows the moves, as in the study.
  if (ShownOnce()) ShowSheetRecord();
  ShowItemState();
}

void TQuestions::ShowItem() {
  ShowSheetRecord();
  ShowItemStateFirst();
}

void TQuestions::ShowSheetRecord() {
  ShowTexts(true);
  QuestionText->resize(577, QuestionText->height());
  FitAnswerWidths();
  ExhibitBtn->setVisible(!ExhibitFile->text().isEmpty());
}

// ---- The countdown and Exit

void TQuestions::CountdownTimer() {
  if (!TickCounts()) return;
  app::TAppContext& ctx = app::Ctx();
  QLabel* const review_label = ctx.ItemReview != nullptr ? ctx.ItemReview->TimeLabel : nullptr;
  const auto show = [&](const QString& text) {
    TimeLeftLabel->setText(text);
    if (review_label != nullptr) review_label->setText(text);
  };
  const int left = app::MinuteLess(ctx.Values.MinutesLeft);
  show(QString("Time remaining: %1 minutes").arg(left));
  ctx.Values.MinutesLeft = left;
  if (TimeLeftLabel->text() == QLatin1String("Time remaining: 1 minutes"))
    show(QStringLiteral("Time remaining: 1 minute"));
  // The expiry comes only as the count passes through 0: a tick while the message stands
  // shows -1 and finds no match, and a limit of 0 counts on below zero. The message is shown
  // from the event loop: a timer never fires again while its own tick still runs, so a box
  // shown inside the tick would hold the countdown.
  if (TimeLeftLabel->text() == QLatin1String("Time remaining: 0 minutes")) {
    QMetaObject::invokeMethod(
        this, [this] { platform::gui::RunGuarded([this] { Expire(); }); }, Qt::QueuedConnection);
  }
}

void TQuestions::Expire() {
  if (!TickCounts()) return;
  platform::gui::Services::Current().ShowMessage(QString::fromLatin1(kExpired), this);
  app::TAppContext& ctx = app::Ctx();
  if (ctx.ControlForm != nullptr) ctx.ControlForm->GradeTest();
  Countdown->stop();
}

void TQuestions::ExitBtnClick() { platform::gui::Services::Current().Quit(); }

}  // namespace exam
