// The "Please Wait" dialog shown while the test is built. It has no handlers of its own.
#pragma once

#include <QDialog>
#include <QLabel>

#include "platform/gui/activation.h"

namespace app {

class TBuildingTestDlg : public QDialog, public platform::gui::FormActivation {
 public:
  // How long ShowPainted waits for the dialog to come on screen.
  static constexpr int kExposeWaitMs = 5000;

  TBuildingTestDlg();
  // Centres the dialog on the screen.
  virtual void FormCreate();

  // Shows the dialog and returns once it stands on screen painted, labels and all, or once
  // kExposeWaitMs have passed without its expose: a window manager frames and maps a new
  // window only some event-loop passes after the show, and the build that follows gives the
  // event loop no further pass. The user's input waits meanwhile.
  void ShowPainted();

  QLabel* FirstLine;
  QLabel* SecondLine;
};

}  // namespace app
