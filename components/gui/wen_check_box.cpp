/*
 * Binds a QCheckBox to one field through the data link: DataChange turns the field into a check
 * state, UpdateData turns the state back into the field, and Toggle carries the user's clicks and
 * keys. A record change is either shown at once or, when KeepChange lets it wait, kept in
 * pending_state_. The overridden getters answer from that kept state, while the setters,
 * UpdateData, Toggle and event() first let the widget take it through Catchup or BeforeEvent.
 */
#include "components/gui/wen_check_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaMethod>

#include "components/core/wen_common.h"
#include "components/core/wen_dataset.h"
#include "components/gui/control_input.h"
#include "platform/gui/guarded.h"

namespace components {

TWenCheckBox::TWenCheckBox(QWidget* parent)
    : QCheckBox(parent),
      TWenBoundControl(this, true),
      value_checked_(TrueText),
      value_unchecked_(FalseText) {
  setTristate(false);
  setCheckState(Qt::Unchecked);
  // The link calls DataChange on each record change and UpdateData when the record is stored.
  data_link_.OnDataChange = [this](TWenFieldDataLink*) { DataChange(); };
  data_link_.OnUpdateData = [this](TWenFieldDataLink*) { UpdateData(); };
}

void TWenCheckBox::SetValueChecked(const std::string& value) {
  value_checked_ = value;
  // A field that is not logical is checked when its text equals this value, so the state is worked
  // out again.
  DataChange();
}

void TWenCheckBox::SetValueUnChecked(const std::string& value) {
  value_unchecked_ = value;
  DataChange();
}

void TWenCheckBox::SetAllowGrayed(bool allow_grayed) {
  allow_grayed_ = allow_grayed;
  if (checkState() != Qt::PartiallyChecked) setTristate(allow_grayed_);
}

void TWenCheckBox::ShowState(Qt::CheckState state) {
  // Qt shows the grey state only on a tristate box; the toggle rules are Toggle's own.
  setCheckState(state);
  // After grey the box stays tristate until checked or unchecked is shown, so a grey field is
  // shown even with AllowGrayed off.
  if (state != Qt::PartiallyChecked) setTristate(allow_grayed_);
}

// ---- Data link callbacks ----

void TWenCheckBox::DataChange() {
  TWenField* field = data_link_.Field();
  Qt::CheckState state = Qt::PartiallyChecked;
  if (field == nullptr) {
    state = Qt::PartiallyChecked;
  } else if (field->FieldType == 'L') {
    state = field->GetAsBoolean() ? Qt::Checked : Qt::Unchecked;
  } else {
    // With ValueChecked "Yes", a text of "YES" checks the box, and "no" or an empty text unchecks
    // it.
    state = LowerStr(field->GetText()) == LowerStr(value_checked_) ? Qt::Checked : Qt::Unchecked;
  }
  if (KeepChange()) {
    pending_state_ = state;
  } else {
    ShowState(state);
  }
}

void TWenCheckBox::ApplyPending() { ShowState(pending_state_); }

Qt::CheckState TWenCheckBox::checkState() const {
  return Pending() ? pending_state_ : QCheckBox::checkState();
}

void TWenCheckBox::setCheckState(Qt::CheckState state) {
  Catchup();
  QCheckBox::setCheckState(state);
}

void TWenCheckBox::setChecked(bool checked) {
  Catchup();
  QCheckBox::setChecked(checked);
}

void TWenCheckBox::connectNotify(const QMetaMethod&) { ListenersChanged(); }

void TWenCheckBox::disconnectNotify(const QMetaMethod&) { ListenersChanged(); }

bool TWenCheckBox::event(QEvent* event) {
  BeforeEvent(event);
  return QCheckBox::event(event);
}

bool TWenCheckBox::Listened() const {
  static const QMetaMethod state_changed = QMetaMethod::fromSignal(&QCheckBox::stateChanged);
  static const QMetaMethod toggled = QMetaMethod::fromSignal(&QAbstractButton::toggled);
  return isSignalConnected(state_changed) || isSignalConnected(toggled);
}

void TWenCheckBox::UpdateData() {
  Catchup();
  TWenField* field = data_link_.Field();
  // The grey state stores nothing: the field keeps its value.
  if (field == nullptr || checkState() == Qt::PartiallyChecked) return;
  const bool checked = checkState() == Qt::Checked;
  if (field->FieldType == 'L') {
    field->SetAsBoolean(checked);
  } else {
    field->SetText(checked ? value_checked_ : value_unchecked_);
  }
}

// ---- Toggle, keys, focus ----

void TWenCheckBox::Toggle() {
  Catchup();
  // When the link does not go into edit mode, the state stays as it is and nothing is marked
  // modified.
  if (!data_link_.Edit()) return;
  switch (checkState()) {
    case Qt::Unchecked:
      ShowState(allow_grayed_ ? Qt::PartiallyChecked : Qt::Checked);
      break;
    case Qt::Checked:
      ShowState(Qt::Unchecked);
      break;
    case Qt::PartiallyChecked:
      ShowState(Qt::Checked);
      break;
  }
  data_link_.Modified();
}

void TWenCheckBox::nextCheckState() {
  // Qt calls this on a click; Toggle's own cycle takes the place of QCheckBox's.
  platform::gui::RunGuarded([&] { Toggle(); });
}

void TWenCheckBox::keyPressEvent(QKeyEvent* event) {
  platform::gui::RunGuarded([&] {
    switch (event->key()) {
      case Qt::Key_Backspace:
      case Qt::Key_Space:
        // Edit mode is asked for before QCheckBox sees the key.
        data_link_.Edit();
        break;
      case Qt::Key_Escape:
        data_link_.Reset();
        // Accepted, so Escape goes no further than the box once the link is reset.
        event->accept();
        return;
      default:
        break;
    }
    QCheckBox::keyPressEvent(event);
  });
}

void TWenCheckBox::focusOutEvent(QFocusEvent* event) {
  QCheckBox::focusOutEvent(event);
  if (!IsPassingFocus(event)) StoreOnExit();
}

}  // namespace components
