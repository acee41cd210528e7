/*
 * Shows the program logo in a frameless white 257 by 98 window with a one-pixel border and starts
 * a four-second timer when it is built. FormCreate makes the program's folder the current folder,
 * and the first timeout hands over to the start window held in the application context.
 */
#include "app/splash.h"

#include <unistd.h>

#include "app/app_context.h"
#include "app/artwork.h"
#include "app/start_window.h"
#include "app/window_support.h"
#include "platform/core/paths.h"
#include "platform/gui/guarded.h"

namespace app {

TSplash::TSplash() : FormActivation(this) {
  setObjectName("Splash");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(257, 98);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  Frame = new QFrame(this);
  Frame->setFrameShape(QFrame::Box);
  Frame->setLineWidth(1);
  Frame->setGeometry(0, 0, 257, 98);
  LogoImage = new QLabel(this);
  LogoImage->setGeometry(8, 9, 241, 80);
  LogoImage->setPixmap(ProgramLogo(LogoImage->size(), Ctx().Title()));
  DelayTimer = new QTimer(this);
  DelayTimer->setInterval(4000);
  platform::gui::GuardedConnect(DelayTimer, &QTimer::timeout, this, &TSplash::DelayTimerTimer);
  DelayTimer->start();
}

void TSplash::FormCreate() {
  const std::string folder = platform::ProgramDir();
  // A folder that cannot be entered leaves the current one; the start window then finds no
  // test there and says so.
  if (!folder.empty()) {
    [[maybe_unused]] const int rc = ::chdir(folder.c_str());
  }
  CentreOnScreen(this);
}

void TSplash::DelayTimerTimer() {
  hide();
  Ctx().StartUp->show();
  // Stopping the timer after its first timeout is what makes it fire once; otherwise the start
  // window would be shown again every four seconds.
  DelayTimer->stop();
}

}  // namespace app
