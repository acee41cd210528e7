/*
 * Adapts the study start window for the exam. The constructor hides the study's banner, logo panel
 * and disclaimer and lays out the remaining controls again. ReadTestDefinition adds the exam
 * summary, and the key and option overrides read and store the exam's own set. NextBtnClick only
 * shows the shared confirmation window, which then takes over.
 */
#include "builds/exam/exam_start_window.h"

#include <QFont>

#include "app/app_context.h"
#include "app/disclaimer_base.h"
#include "builds/exam/exam_context.h"
#include "builds/exam/exam_questions.h"
#include "platform/gui/text.h"

namespace exam {

using platform::gui::QStringToAnsi;

TStartUp::TStartUp() {
  // The study's header pictures and disclaimer are not part of this window; the group box
  // only carries the logos, without a frame.
  LogoPanel->hide();
  BannerImage->hide();
  DisclaimerBox->hide();
  // The group box keeps only the logos: no title, and a style sheet with no border, margin or
  // padding, so it shows as plain space at the lower left.
  TestNameBox->setTitle(QString());
  TestNameBox->setStyleSheet("QGroupBox { border: none; margin: 0px; padding: 0px; }");
  TestNameBox->setGeometry(8, 296, 305, 89);
  app::PlaceLogoRow(Logo1, Logo2, Logo3, 8, 4);

  WelcomeLabel = new QLabel("Welcome!", this);
  WelcomeLabel->setObjectName("WelcomeLabel");
  WelcomeLabel->setGeometry(16, 12, 597, 28);
  QFont welcome = WelcomeLabel->font();
  welcome.setPixelSize(21);
  welcome.setBold(true);
  WelcomeLabel->setFont(welcome);

  TestNameLabel->setGeometry(16, 48, 597, 20);
  QFont name = TestNameLabel->font();
  name.setPixelSize(15);
  name.setBold(true);
  TestNameLabel->setFont(name);
  TestNameLabel->show();

  SummaryMemo = app::MakeGreyMemo(this, "SummaryMemo", QRect(16, 80, 597, 200));
  SummaryMemo->setFrameShape(QFrame::NoFrame);

  // Neither button takes Enter.
  for (QPushButton* button : {NextBtn, ExitBtn}) {
    button->setDefault(false);
    button->setAutoDefault(false);
  }
}

QString TStartUp::SummaryText(const QString& questions, const QString& minutes,
                              const QString& passing) {
  // Plain concatenation of the three texts as given, with no check that they are numbers; for
  // example, "60", "90" and "700" read "present 60 questions", "is 90 minutes" and "A score of 700
  // or higher".
  return "This exam will present " + questions + " questions.  The time limit " +
         "for this exam is " + minutes + " minutes.  " +
         "You will be allowed to review previous questions and to mark those you wish to "
         "review " +
         "later.  When you end the test, the test will be scored and you will no longer be "
         "able" +
         " to see questions or change your answers.  A score of " + passing +
         " or higher is required to pass this test. The test will also end if the specified "
         "time limit expires.";
}

bool TStartUp::ReadTestDefinition() {
  // The summary is written only after the base read succeeds, so a failed read leaves the previous
  // summary text in place.
  if (!app::TStartUp::ReadTestDefinition()) return false;
  SummaryMemo->setPlainText(
      SummaryText(NumberOfQuestionsEdit->text(), TimeLimitEdit->text(), PassingScoreEdit->text()));
  return true;
}

void TStartUp::ReadTestName() { TestNameLabel->ReadINI(); }

void TStartUp::RereadKeys() {
  for (components::TVexaEdit* edit : {NumberOfQuestionsEdit, TimeLimitEdit, PassingScoreEdit,
                                      WriteScoresEdit, ShowChapterEdit, ShowLinksEdit}) {
    edit->ReadINI();
  }
}

void TStartUp::StoreOptions() {
  app::TStartUpValues& v = app::Ctx().Values;
  v.WriteScores = QStringToAnsi(WriteScoresEdit->text());
  v.ShowChapter = QStringToAnsi(ShowChapterEdit->text());
  v.ShowLinks = QStringToAnsi(ShowLinksEdit->text());
  v.BookFormatValue.clear();  // no Format key: the exam has no book
}

void TStartUp::BeforeTimeLabel() {
  TExamContext& ctx = ExamCtx();
  // Returns without writing anything when no exam question window exists yet.
  if (ctx.ExamQuestions() == nullptr) return;
  ctx.ExamQuestions()->TimeLeftLabel->setText(
      QString("Time Remaining: %1 minutes").arg(ctx.Values.MinutesLeft));
}

// The start window is not hidden here; the confirmation's Start hides it, and its Previous shows
// it again.
void TStartUp::NextBtnClick() { app::Ctx().Disclaimer->show(); }

}  // namespace exam
