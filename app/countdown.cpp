// The study build's countdown: the question window's one-minute tick.
#include "app/app_context.h"
#include "app/item_review_window.h"
#include "app/question_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace app {

bool TQuestions::TickCounts() const {
  // Only a built test counts down; a stopped timer (during the expiry box, after grading) makes
  // a queued tick do nothing.
  return Ctx().Test.TestRunning && Countdown->isActive();
}

void TQuestions::TickDisplays(const QString& prefix) {
  TAppContext& ctx = Ctx();
  const int left = MinuteLess(ctx.Values.MinutesLeft);
  const QString lowered = QString("Time remaining: %1 minutes").arg(left);
  StatusLine->SetSimpleText(prefix + lowered);
  if (ctx.ItemReview != nullptr) ctx.ItemReview->TimeLabel->setText(lowered);
  ctx.Values.MinutesLeft = left;
  if (ctx.Values.MinutesLeft == 1) {
    StatusLine->SetSimpleText(prefix + QStringLiteral("Time remaining: 1 minute"));
    if (ctx.ItemReview != nullptr)
      ctx.ItemReview->TimeLabel->setText(QStringLiteral("Time remaining: 1 minute"));
  }
}

void TQuestions::CountdownTimer() {
  if (!TickCounts()) return;
  TickDisplays(platform::gui::AnsiToQString(WenSelectNote->Caption()) + "  ");
  TAppContext& ctx = Ctx();
  if (ctx.Values.MinutesLeft < 1) {
    StatusLine->SetSimpleText(QStringLiteral("Time Expired"));
    Countdown->stop();
    platform::gui::Services::Current().ShowMessage(
        QStringLiteral(
            "The time allocated for this test has expired. Your test will now be graded."),
        this);
    if (ctx.ControlForm != nullptr) ctx.ControlForm->GradeTest();
  }
}

}  // namespace app
