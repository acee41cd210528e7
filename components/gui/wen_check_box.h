// TWenCheckBox: the data-bound check box. It shows a logical field (checked for True) or any
// other field whose text equals ValueChecked (ignoring case), and the grey state
// (Qt::PartiallyChecked) while it has no field. A click, Space or Backspace toggles it only
// when the data link goes into edit mode: a table opened read-only is never changed through
// it. The state is stored into the field when the record is posted or the focus leaves.
// When its data source is destroyed, the link leaves it: DataSource() becomes nullptr. While
// its window is hidden, the box keeps a new record's state and shows it only when the widget is
// needed (wen_bound_control.h); checkState() and isChecked() give that state.
#pragma once

#include <QCheckBox>
#include <string>

#include "components/gui/wen_bound_control.h"

namespace components {

class TWenCheckBox : public QCheckBox, public TWenBoundControl {
 public:
  explicit TWenCheckBox(QWidget* parent = nullptr);

  // The texts stored for the two states in a field that is not logical (ANSI); "true" and
  // "false" (TrueText and FalseText) after creation. Setting one redisplays.
  const std::string& ValueChecked() const { return value_checked_; }
  void SetValueChecked(const std::string& value);
  const std::string& ValueUnChecked() const { return value_unchecked_; }
  void SetValueUnChecked(const std::string& value);

  // Whether a toggle passes through the grey state (unchecked, grey, checked).
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool allow_grayed);

  // The user's toggle: only when the link goes into edit mode; it then marks the link
  // modified. Unchecked goes to grey (AllowGrayed) or checked, checked to unchecked, grey
  // to checked.
  virtual void Toggle();

  // The state shown: the current record's (QCheckBox's state may lag while the window is
  // hidden). Writes go to a widget that shows the current state first.
  Qt::CheckState checkState() const;
  bool isChecked() const { return checkState() == Qt::Checked; }
  void setCheckState(Qt::CheckState state);
  void setChecked(bool checked);

 protected:
  void DataChange();
  void UpdateData();

  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

 private:
  void ApplyPending() override;
  bool Listened() const override;
  // Shows a state (the grey one included, whatever AllowGrayed says).
  void ShowState(Qt::CheckState state);

  std::string value_checked_;
  std::string value_unchecked_;
  bool allow_grayed_ = false;
  Qt::CheckState pending_state_ = Qt::Unchecked;  // the state the widget owes (Pending)
};

}  // namespace components
