/*
 * Shows the missed-items report in a fixed-size window: a wrapping plain-text memo and three
 * buttons that print the memo as one job, close the window, or quit the program. Every close, from
 * the button or the frame, goes through HandleCloseEvent into FormClose, which schedules the
 * results window's activation when that window exists.
 */
#include "app/missed_items_window.h"

#include <stdexcept>

#include "app/app_context.h"
#include "app/results_window.h"
#include "app/window_support.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace app {
TMissedItemsWnd::TMissedItemsWnd() : FormActivation(this) {
  setObjectName("MissedItemsWnd");
  setWindowTitle("Missed Items");
  setFixedSize(629, 431);

  ReportMemo = new QTextEdit(this);
  ReportMemo->setObjectName("ReportMemo");
  ReportMemo->setGeometry(0, 0, 628, 393);
  ReportMemo->setAcceptRichText(false);
  // A memo's paragraph is one line of the report: it wraps to the window.
  ReportMemo->setLineWrapMode(QTextEdit::WidgetWidth);
  platform::gui::WrapLongRunsAnywhere(ReportMemo->document());
  // The scroll bar is always shown, so the wrap width stays the same as the report grows past one
  // screen.
  ReportMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  PrintBtn = MakeButton(this, "PrintBtn", "&Print", {8, 400, 89, 25});
  CloseWndBtn = MakeButton(this, "CloseWndBtn", "Close Window", {270, 400, 89, 25});
  ExitBtn = MakeButton(this, "ExitBtn", "E&xit", {532, 400, 89, 25});
  platform::gui::GuardedConnect(PrintBtn, &QPushButton::clicked, this,
                                &TMissedItemsWnd::PrintBtnClick);
  platform::gui::GuardedConnect(CloseWndBtn, &QPushButton::clicked, this,
                                &TMissedItemsWnd::CloseWndBtnClick);
  platform::gui::GuardedConnect(ExitBtn, &QPushButton::clicked, this,
                                &TMissedItemsWnd::ExitBtnClick);
}

void TMissedItemsWnd::FormCreate() { CentreOnScreen(this); }

void TMissedItemsWnd::PrintBtnClick() {
  const platform::gui::ServiceResult result = platform::gui::Services::Current().Print(
      {"Missed Items Report", ReportMemo->toPlainText(), ReportMemo->font()});
  // A failed print throws the service's error text as std::runtime_error.
  if (!result.ok) throw std::runtime_error(platform::gui::QStringToAnsi(result.error));
}

// close() goes through closeEvent, so the results window is still activated afterwards.
void TMissedItemsWnd::CloseWndBtnClick() { close(); }

// Ends the program through the platform services without asking for confirmation.
void TMissedItemsWnd::ExitBtnClick() { platform::gui::Services::Current().Quit(); }

void TMissedItemsWnd::FormClose() {
  // Back to the results window, whose activation writes the score file again.
  if (QWidget* results = Ctx().Results) platform::gui::ScheduleActivation(results);
}

// Used for every close, whether from the frame or from the Close Window button.
void TMissedItemsWnd::closeEvent(QCloseEvent* event) {
  HandleCloseEvent(event, [this] { FormClose(); });
}

}  // namespace app
