// The missed-questions report: the text of every question answered wrongly, with its answers,
// the user's answer, the correct answer, the explanation and the references, which the results
// window writes into ReportMemo. It prints as one job; closing it goes back to the results window.
#pragma once

#include <QCloseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include "platform/gui/activation.h"

namespace app {

class TMissedItemsWnd : public QWidget, public platform::gui::FormActivation {
 public:
  TMissedItemsWnd();
  // Centres the window; runs once, after every window constructed before it.
  virtual void FormCreate();

  // "Print": ReportMemo's text as one job titled "Missed Items Report".
  virtual void PrintBtnClick();
  // "Close Window": closes this window; the results window stays.
  virtual void CloseWndBtnClick();
  // "Exit": ends the program.
  virtual void ExitBtnClick();
  // Any close of the window: the results window is activated again.
  virtual void FormClose();

  QTextEdit* ReportMemo;  // the report, plain text
  QPushButton* PrintBtn;
  QPushButton* CloseWndBtn;
  QPushButton* ExitBtn;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace app
