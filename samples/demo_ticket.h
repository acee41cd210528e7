// The window of the demo test's program exhibit: the help desk ticket a question refers to,
// word-wrapped so that it shows whole in any font, and a button that closes the window.
#pragma once

#include <QWidget>
#include <memory>

namespace samples {

// The ticket window, 460 pixels wide and as high as its text needs; not shown.
std::unique_ptr<QWidget> MakeTicketWindow();

}  // namespace samples
