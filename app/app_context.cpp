/*
 * Implements the application context: the constructor makes it the one current context that Ctx()
 * returns, and CreateWindows builds each window through the virtual Make functions. Each window is
 * owned by windows_, while its typed slot holds the same pointer for the other windows to use.
 * Release gives up one window, nulls any slot pointing at it and deletes it later; the destructor
 * deletes whatever remains.
 */
#include "app/app_context.h"

#include <QWidget>
#include <algorithm>
#include <cassert>

#include "app/building_test_dlg.h"
#include "app/exhibit_window.h"
#include "app/item_review_window.h"
#include "app/missed_items_window.h"
#include "app/notes_window.h"
#include "app/objective_break.h"
#include "app/objective_window.h"
#include "app/question_selector.h"
#include "app/question_window.h"
#include "app/results_window.h"
#include "app/splash.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "engine/work_area.h"

namespace app {
namespace {
// The context Ctx() returns; a newer context replaces it, and only the current one clears it when
// destroyed.
TAppContext* current = nullptr;
}  // namespace

TAppContext::TAppContext() { current = this; }

TAppContext::~TAppContext() {
  while (!windows_.empty()) windows_.pop_back();
  // An older context destroyed after a newer one was made leaves the newer one current.
  if (current == this) current = nullptr;
}

TAppContext& Ctx() {
  // Ctx() requires a live context; the assert checks this only in debug builds.
  assert(current != nullptr);
  return *current;
}

void SetStartSettings() { engine::OpenModeOverride = 0; }

TObjectiveWindow* TAppContext::ObjectiveWindow() const {
  return dynamic_cast<TObjectiveWindow*>(Disclaimer);
}

void TAppContext::Release(QWidget* window) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [window](const std::unique_ptr<QWidget>& w) { return w.get() == window; });
  // windows_ never holds null (Create skips it), so a null window is never found either.
  if (window == nullptr || it == windows_.end()) return;
  // The pointer is released before the erase so erasing does not delete the widget; deleteLater
  // keeps it alive until control is back in the event loop, so a window's own handler can release
  // it.
  QWidget* released = it->release();
  windows_.erase(it);
  auto clear = [window](auto*& slot) {
    // static_cast up to QWidget adjusts for the windows' second base, FormActivation, so the
    // address compares with the pointer the caller passed.
    if (slot != nullptr && static_cast<QWidget*>(slot) == window) slot = nullptr;
  };
  clear(Splash);
  clear(StartUp);
  clear(Disclaimer);
  clear(Questions);
  clear(ItemReview);
  clear(ControlForm);
  clear(Results);
  clear(ObjectiveBreak);
  clear(BuildingTestDlg);
  clear(QSelector);
  clear(ExhibitWnd);
  clear(Notes);
  clear(MissedItemsWnd);
  released->deleteLater();
}

template <typename Window>
void TAppContext::Create(Window*& slot, Window* window) {
  // Cleared first so that a Make function returning nullptr leaves the slot null.
  slot = nullptr;
  if (window == nullptr) return;
  windows_.emplace_back(window);
  // The slot is filled before FormCreate, so the window's FormCreate already finds itself through
  // Ctx().
  slot = window;
  window->FormCreate();
}

void TAppContext::CreateWindows() {
  // Order matters: each FormCreate sees the slots of the windows created before it filled and
  // those after it still null.
  Create(Splash, MakeSplash());
  Create(StartUp, MakeStartUp());
  Create(Disclaimer, MakeDisclaimer());
  Create(Questions, MakeQuestions());
  Create(ItemReview, MakeItemReview());
  Create(ControlForm, MakeControlForm());
  Create(Results, MakeResults());
  Create(ObjectiveBreak, MakeObjectiveBreak());
  Create(BuildingTestDlg, MakeBuildingTestDlg());
  Create(QSelector, MakeQSelector());
  Create(ExhibitWnd, MakeExhibitWnd());
  Create(Notes, MakeNotes());
  Create(MissedItemsWnd, MakeMissedItemsWnd());
}

TSplash* TAppContext::MakeSplash() { return new TSplash; }
TStartUp* TAppContext::MakeStartUp() { return new TStartUp; }
// The default build fills the Disclaimer slot with the objective window, which ObjectiveWindow()
// casts back.
TDisclaimerBase* TAppContext::MakeDisclaimer() { return new TObjectiveWindow; }
TQuestions* TAppContext::MakeQuestions() { return new TQuestions; }
TItemReview* TAppContext::MakeItemReview() { return new TItemReview; }
TControlForm* TAppContext::MakeControlForm() { return new TControlForm; }
TResults* TAppContext::MakeResults() { return new TResults; }
TObjectiveBreak* TAppContext::MakeObjectiveBreak() { return new TObjectiveBreak; }
TBuildingTestDlg* TAppContext::MakeBuildingTestDlg() { return new TBuildingTestDlg; }
TQSelector* TAppContext::MakeQSelector() { return new TQSelector; }
TExhibitWnd* TAppContext::MakeExhibitWnd() { return new TExhibitWnd; }
TNotes* TAppContext::MakeNotes() { return new TNotes; }
TMissedItemsWnd* TAppContext::MakeMissedItemsWnd() { return new TMissedItemsWnd; }

}  // namespace app
