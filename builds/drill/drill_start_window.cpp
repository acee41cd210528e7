#include "builds/drill/drill_start_window.h"

#include "app/app_context.h"
#include "app/artwork.h"
#include "app/question_window.h"
#include "platform/gui/text.h"

namespace drill {

using platform::gui::QStringToAnsi;

TStartUp::TStartUp() { Image3 = app::ReplaceWithDrillBanner(Image1); }

void TStartUp::RereadKeys() {
  for (components::TVexaEdit* edit :
       {VexaEdit1, VexaEdit2, VexaEdit3, VexaEdit4, VexaEdit5, VexaShowLinks}) {
    edit->ReadINI();
  }
}

void TStartUp::StoreOptions() {
  app::TStartUpValues& v = app::Ctx().Values;
  v.BookFormatValue = QStringToAnsi(VexaEdit5->text());
  v.ShowChapter = QStringToAnsi(VexaEdit4->text());
  v.ShowLinks = QStringToAnsi(VexaShowLinks->text());
}

void TStartUp::BeforeTimeLabel() {
  app::TAppContext& ctx = app::Ctx();
  ctx.Questions->StatusLine->SetSimpleText(
      QString("Time Remaining: %1 minutes").arg(ctx.Values.MinutesLeft));
}

}  // namespace drill
