// The demo test's program exhibit: a small window of its own with the help desk ticket a
// question refers to and a button that closes it. The demo folder holds it as EX30125/demo.exe;
// the exhibit window starts it in the exhibit folder.
#include <QApplication>

#include "samples/demo_ticket.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::unique_ptr<QWidget> window = samples::MakeTicketWindow();
  window->show();
  return app.exec();
}
