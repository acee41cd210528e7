/*
 * Sets up the drill start window: the constructor puts the drill's picture in place of the banner.
 * RereadKeys reads six option keys, and StoreOptions copies three of them into the shared start
 * values as ANSI text.
 */
#include "builds/drill/drill_start_window.h"

#include "app/app_context.h"
#include "app/artwork.h"
#include "app/question_window.h"
#include "platform/gui/text.h"

namespace drill {

using platform::gui::QStringToAnsi;

TStartUp::TStartUp() { DrillBannerImage = app::ReplaceWithDrillBanner(BannerImage); }

void TStartUp::RereadKeys() {
  for (components::TVexaEdit* edit : {NumberOfQuestionsEdit, TimeLimitEdit, PassingScoreEdit,
                                      ShowChapterEdit, BookFormatEdit, ShowLinksEdit}) {
    edit->ReadINI();
  }
}

void TStartUp::StoreOptions() {
  app::TStartUpValues& v = app::Ctx().Values;
  v.BookFormatValue = QStringToAnsi(BookFormatEdit->text());
  v.ShowChapter = QStringToAnsi(ShowChapterEdit->text());
  v.ShowLinks = QStringToAnsi(ShowLinksEdit->text());
}

void TStartUp::BeforeTimeLabel() {
  app::TAppContext& ctx = app::Ctx();
  // MinutesLeft is written as it stands at this call; for example, 30 gives "Time Remaining: 30
  // minutes".
  ctx.Questions->StatusLine->SetSimpleText(
      QString("Time Remaining: %1 minutes").arg(ctx.Values.MinutesLeft));
}

}  // namespace drill
