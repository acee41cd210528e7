/*
 * Builds the exam confirmation window and runs its Start step. The constructor lays out fixed
 * geometry and connects the three buttons through GuardedConnect. FormShow loads the logos and
 * FormActivate copies the test name on each activation. NextBtnClick reads the test definition
 * into the shared control form, checks the length, builds the test and hands over to the question
 * window. EndForNoQuestions is the way out when there is nothing to ask.
 */
#include "builds/exam/exam_disclaimer.h"

#include <QFont>

#include "app/app_context.h"
#include "app/question_window.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "builds/exam/exam_context.h"
#include "builds/exam/exam_start_window.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"

namespace exam {

using app::StrToInt;

const char kNoQuestionsMessage[] =
    "No questions are available for this exam. This application will now terminate.";

// The message box comes first, then the flag, then the quit request, so the user sees the reason
// before the program is asked to end.
void EndForNoQuestions() {
  platform::gui::Services& services = platform::gui::Services::Current();
  services.ShowMessage(QString::fromLatin1(kNoQuestionsMessage));
  app::Ctx().Test.NoQuestionsAvailable = true;
  services.Quit();
}

TDisclaimer::TDisclaimer() {
  app::SetStartFrame(this, "Disclaimer");

  TestName = new QLabel(this);
  TestName->setObjectName("TestName");
  TestName->setTextFormat(Qt::PlainText);  // the test's name
  TestName->setGeometry(16, 12, 597, 24);
  QFont name = TestName->font();
  name.setPixelSize(15);
  name.setBold(true);
  TestName->setFont(name);

  DisclaimerText = app::MakeGreyMemo(this, "DisclaimerText", QRect(16, 48, 597, 150));
  DisclaimerText->setPlainText(app::kDisclaimer);

  app::MakeLogoRow(this, 16, 300, Logo1, Logo2, Logo3);

  ExitBtn = app::MakeButton(this, "ExitBtn", "E&xit", {321, 394, 89, 29});
  PreviousBtn = app::MakeButton(this, "PreviousBtn", "&Previous", {426, 394, 89, 29});
  NextBtn = app::MakeButton(this, "NextBtn", "&Start", {532, 394, 89, 29});
  // No button takes Enter.
  for (QPushButton* button : {ExitBtn, PreviousBtn, NextBtn}) {
    button->setDefault(false);
    button->setAutoDefault(false);
  }

  using platform::gui::GuardedConnect;
  GuardedConnect(NextBtn, &QPushButton::clicked, this, &TDisclaimer::NextBtnClick);
  GuardedConnect(ExitBtn, &QPushButton::clicked, this, &TDisclaimer::ExitBtnClick);
  GuardedConnect(PreviousBtn, &QPushButton::clicked, this, &TDisclaimer::PreviousBtnClick);
}

void TDisclaimer::FormCreate() { app::CentreOnScreen(this); }

void TDisclaimer::FormShow() {
  app::LoadLogos(app::Ctx().StartUp->TestFileList->Directory, Logo1, Logo2, Logo3);
}

void TDisclaimer::FormActivate() {
  TestName->setText(ExamCtx().ExamStartUp()->TestNameLabel->Caption());
}

void TDisclaimer::NextBtnClick() {
  app::TAppContext& ctx = app::Ctx();
  app::TControlForm& control = *ctx.ControlForm;
  // Each early return and the rethrow below call Restore before leaving, so the busy cursor does
  // not stay when Start stops short.
  app::THourglass::Set();
  try {
    control.TestDefinitionSource.SetFileName(ctx.StartUp->TestIni.FileName());
    control.OnTest->ReadINI();
    control.ResetAnswerLists();
    // The requested length is capped by the TotalQuestions text as it stands here, before the
    // record count is written into it below; for example, 60 asked and 45 there give 45.
    if (StrToInt(control.TotalQuestions->text()) < StrToInt(control.OnTest->text())) {
      control.OnTest->setText(control.TotalQuestions->text());
    }
    components::TWenDbf& table = *ctx.Questions->QuestionTable;
    control.TotalQuestions->setText(QString::number(table.RecCount()));
    // A length below 1 (the definition asks for none, or the table is empty) has no test and
    // no points per question.
    if (StrToInt(control.OnTest->text()) < 1) {
      app::THourglass::Restore();
      EndForNoQuestions();
      return;
    }
    // Points per question are set only once the length is known to be at least 1.
    control.SetPointsPerQuestion(StrToInt(control.OnTest->text()));
    if (!control.BuildTest()) {
      // A draw without a question has ended the program already; nothing more to do here.
      app::THourglass::Restore();
      return;
    }
  } catch (...) {
    app::THourglass::Restore();
    throw;
  }

  control.AllObjectives->ReadINI();
  // From here on the test exists: item 1 is current, and the table moves to the record that
  // RecordNo holds for item 1.
  ctx.Test.CurrentItem = 1;
  ctx.Questions->QuestionTable->Go(StrToInt(control.RecordNo[1]));
  hide();
  ctx.StartUp->hide();
  app::TQuestions* questions = ctx.Questions;
  ctx.Release(this);
  questions->show();
}

void TDisclaimer::ExitBtnClick() { platform::gui::Services::Current().Quit(); }

// Previous only hides this window; it is not released, so Start can run again later.
void TDisclaimer::PreviousBtnClick() {
  app::Ctx().StartUp->show();
  hide();
}

}  // namespace exam
