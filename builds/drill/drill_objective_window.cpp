/*
 * Adapts the study's objective window for the drill: a start-window question count and the drill's
 * banner.
 */
#include "builds/drill/drill_objective_window.h"

#include "app/app_context.h"
#include "app/artwork.h"
#include "app/start_window.h"

namespace drill {

TObjectiveWindow::TObjectiveWindow() {
  NumberOfQuestions->clear();
  DrillBannerImage = app::ReplaceWithDrillBanner(BannerImage);
}

void TObjectiveWindow::ReadOptions() {
  app::TObjectiveWindow::ReadOptions();
  // Set after the base reading, so the start window's count is the one left shown.
  NumberOfQuestions->setText(app::Ctx().StartUp->NumberOfQuestionsEdit->text());
}

}  // namespace drill
