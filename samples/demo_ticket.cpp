/*
 * Builds the ticket window: a word-wrapping label with the ticket text and a default Close button
 * wired to the window's close slot, stacked in a vertical layout with 12-pixel margins and
 * spacing. The caller owns the window and shows it.
 */
#include "samples/demo_ticket.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace samples {

std::unique_ptr<QWidget> MakeTicketWindow() {
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("Help Desk Ticket"));
  auto* line = new QLabel(
      QStringLiteral(
          "Ticket 4711: PC1 cannot open the web site www.example.com since this morning."),
      window.get());
  line->setObjectName(QStringLiteral("Line"));
  line->setWordWrap(true);
  auto* close = new QPushButton(QStringLiteral("&Close"), window.get());
  close->setObjectName(QStringLiteral("CloseBtn"));
  close->setFixedSize(96, 28);
  close->setDefault(true);
  QObject::connect(close, &QPushButton::clicked, window.get(), &QWidget::close);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);
  layout->addWidget(line);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  // The width is the window's; the height follows the wrapped text in the font of the desktop.
  constexpr int kWidth = 460;
  // heightForWidth asks the finished layout, so this must follow every addWidget call; asked
  // earlier, the height would leave out the label or the button.
  window->setFixedSize(kWidth, window->heightForWidth(kWidth));
  return window;
}

}  // namespace samples
