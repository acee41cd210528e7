#include "app/building_test_dlg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include "app/window_support.h"
#include "platform/gui/text.h"

namespace app {
namespace {

// Ends `loop` once the watched window's expose says it is on screen (after Qt has handled
// that expose, which paints the window).
class ExposeWatcher : public QObject {
 public:
  ExposeWatcher(QWindow* window, QEventLoop* loop) : window_(window), loop_(loop) {
    window->installEventFilter(this);
  }
  ~ExposeWatcher() override { window_->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Expose)
      QMetaObject::invokeMethod(
          loop_,
          [this] {
            if (window_->isExposed()) loop_->quit();
          },
          Qt::QueuedConnection);
    return false;
  }

 private:
  QWindow* window_;
  QEventLoop* loop_;
};

}  // namespace

TBuildingTestDlg::TBuildingTestDlg() : FormActivation(this) {
  setObjectName("BuildingTestDlg");
  // A dialog border without border icons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle("Please Wait");
  setFixedSize(289, 57);
  FirstLine = new QLabel("Selecting a random set of questions from the", this);
  FirstLine->setGeometry(16, 12, 260, 16);
  SecondLine = new QLabel("database.  This may take up to a minute.", this);
  SecondLine->setGeometry(16, 30, 260, 16);
}

void TBuildingTestDlg::FormCreate() { CentreOnScreen(this); }

void TBuildingTestDlg::ShowPainted() {
  show();
  QWindow* handle = windowHandle();
  if (handle != nullptr && !testAttribute(Qt::WA_DontShowOnScreen) && !handle->isExposed()) {
    QEventLoop loop;
    ExposeWatcher watcher(handle, &loop);
    QTimer::singleShot(kExposeWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  repaint();
  // Sends the painted dialog to the display before the build keeps the event loop away.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace app
