// The demo test's program exhibit shows its whole ticket text.
#include "samples/demo_ticket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

TEST(DemoTicketTest, TheTicketShowsItsWholeTextAboveTheButton) {
  const std::unique_ptr<QWidget> window = samples::MakeTicketWindow();
  window->show();
  QCoreApplication::processEvents();
  auto* line = window->findChild<QLabel*>("Line");
  auto* close = window->findChild<QPushButton*>("CloseBtn");
  ASSERT_NE(line, nullptr);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(window->width(), 460);
  EXPECT_TRUE(line->text().endsWith("since this morning."));
  // The text, wrapped as the label wraps it, needs no more room than the label has.
  const QRect room = line->contentsRect();
  const QRect need = QFontMetrics(line->font())
                         .boundingRect(room, line->wordWrap() ? Qt::TextWordWrap : 0, line->text());
  EXPECT_LE(need.width(), room.width());
  EXPECT_LE(need.height(), room.height());
  EXPECT_TRUE(window->rect().contains(line->geometry()));
  EXPECT_TRUE(window->rect().contains(close->geometry()));
  EXPECT_FALSE(line->geometry().intersects(close->geometry()));
}

}  // namespace
