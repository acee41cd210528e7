// TWenText: the data-bound label. It shows the display text of one field of the current
// record, always as plain text (never rich text or HTML, and "&" is no accelerator), and does
// not size itself to its text. When its data source is destroyed, the link leaves it:
// DataSource() becomes nullptr and the label shows no text. While its window is hidden, the
// label keeps a new record's value and lays it out only when the widget is needed
// (wen_bound_control.h); text() and Caption() give that value.
#pragma once

#include <QLabel>
#include <string>

#include "components/gui/wen_bound_control.h"

namespace components {

class TWenText : public QLabel, public TWenBoundControl {
 public:
  explicit TWenText(QWidget* parent = nullptr);

  // The caption shown (ANSI).
  std::string Caption() const;
  // The text shown: the current record's value (QLabel's text may lag while the window is
  // hidden). Writes go to a widget that shows the current value first.
  QString text() const;
  void setText(const QString& text);
  void clear();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void DataChange();
  bool event(QEvent* event) override;
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

 private:
  void ApplyPending() override;
  // Showing a text emits no signal.
  bool Listened() const override { return false; }

  TWenFieldValue value_;  // the value the widget owes (Pending)
};

}  // namespace components
