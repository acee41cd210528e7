#include "builds/drill/drill_objective_window.h"

#include "app/app_context.h"
#include "app/artwork.h"
#include "app/start_window.h"

namespace drill {

TDisclaimer::TDisclaimer() {
  NumberOfQuestions->clear();
  Image3 = app::ReplaceWithDrillBanner(Image1);
}

void TDisclaimer::ReadOptions() {
  app::TDisclaimer::ReadOptions();
  NumberOfQuestions->setText(app::Ctx().StartUp->VexaEdit1->text());
}

}  // namespace drill
