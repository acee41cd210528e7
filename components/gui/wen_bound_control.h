// TWenBoundControl: what every data-bound control shares: the field data link it owns and the
// binding properties over it (DataSource, DataField, ReadOnly, the field). The control derives
// from its widget class first and from this class second, so that the link leaves its data
// source while the widget still exists. When the data source is destroyed, the link leaves
// it: DataSource() becomes nullptr and the control shows no field.
//
// A record change that reaches a control that cannot be seen (its window is hidden, or the
// control or one of its parents is hidden in a shown window) and whose link is not editing
// waits: the control keeps the record's value and gives it to its widget only when the widget
// is needed: when it becomes visible (its window shown with it, or it shown itself), when the
// widget itself gets an event (painted, keys, mouse, focus, a new parent; not the polish a
// hidden widget gets when its window is first shown), or when code writes to it through the
// control.
// Until then the control's own getters (the data-bound classes hide the widget getters of the
// same names) answer with the kept value, so that every reader gets the current record's value
// without the widget laying its text out on every move of a long walk, and a hidden control
// that only carries a field for its window (a memo whose text the window copies into an edit
// of its own) never lays the text out. Visible controls follow every change at once. A caller
// that reads or writes the widget through a pointer to its toolkit class meets a widget that
// may lag while it cannot be seen.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "components/core/wen_links.h"

class QEvent;
class QWidget;

namespace components {

class TWenDataSource;

class TWenBoundControl : private TWenLinkControl {
 public:
  TWenBoundControl(const TWenBoundControl&) = delete;
  TWenBoundControl& operator=(const TWenBoundControl&) = delete;

  TWenDataSource* DataSource() const { return data_link_.DataSource(); }
  // Leaves the old data source, joins the new one and rebinds the field.
  void SetDataSource(TWenDataSource* data_source);
  const std::string& DataField() const { return data_link_.FieldName(); }
  // A different name rebinds; a name the dataset lacks raises 57348.
  void SetDataField(const std::string& name) { data_link_.SetFieldName(name); }
  // The link's ReadOnly. (Not named ReadOnly: the masked edit answers its own widget state
  // under that name.)
  bool GetReadOnly() const { return data_link_.ReadOnly(); }
  void SetReadOnly(bool read_only) { data_link_.SetReadOnly(read_only); }
  // The bound field; nullptr when unbound.
  TWenField* GetField() const { return data_link_.Field(); }
  TWenFieldDataLink& DataLink() { return data_link_; }

 protected:
  // `widget` is the control itself; the link focuses it unless it takes no focus.
  TWenBoundControl(QWidget* widget, bool takes_focus);
  // Leaves the data source without calling back into the control that is going away.
  ~TWenBoundControl() override;

  // Runs the link's UpdateRecord as the focus leaves the control. When storing the value
  // raises, the message is shown, the focus is taken back and the result is False.
  bool StoreOnExit();

  // The step of every record change (the control's DataChange): drops what the widget owed
  // and, when `may_keep` and the change may wait, makes the widget owe the new value, which the
  // caller then keeps for ApplyPending and the getters: true. False: the widget owes nothing
  // and the caller shows the value now. A change may wait while the window is hidden, the link
  // is not editing and no one listens to the signals the widget emits when it shows a value (a
  // listener hears every change when it happens).
  bool KeepChange(bool may_keep = true);
  // Whether anyone but the control itself listens to the signals that showing a value emits
  // (a signal the control emits itself when it keeps a change does not count).
  virtual bool Listened() const = 0;
  // A connection to the widget's signals was made or removed (from connectNotify and
  // disconnectNotify): Listened is asked again at the next change.
  void ListenersChanged() { listened_ = -1; }
  // Whether the widget owes a value.
  bool Pending() const { return pending_; }
  // Gives the widget the value it owes (ApplyPending), if any. Const for the getters that need
  // the widget itself: the value shown is the same, only its place changes.
  void Catchup() const;
  // Called by the control's event handler for every event the widget gets: any event but the
  // object bookkeeping (children, timers, properties) gives the widget its value first.
  void BeforeEvent(const QEvent* event) const;
  // Gives the widget the kept value, as the record change would have done at once. A listener
  // that was not there when the value was kept hears the widget take it.
  virtual void ApplyPending() = 0;

  TWenFieldDataLink data_link_{this};

 private:
  class TWindowWatch;
  class TAncestorWatch;
  // TWenLinkControl
  bool CanFocus() const override;
  void SetFocus() override;

  QWidget* widget_;
  bool takes_focus_;
  bool pending_ = false;
  int listened_ = -1;                          // Listened's answer; -1 to be asked
  std::unique_ptr<TWindowWatch> watch_;        // created with the first kept change
  std::unique_ptr<TAncestorWatch> ancestors_;  // the widget's window, known until a reparent
};

}  // namespace components
