#include "components/gui/wen_bound_control.h"

#include <QEvent>
#include <QWidget>
#include <exception>
#include <vector>

#include "platform/gui/guarded.h"

namespace components {

// Watches the window of a control whose widget owes a value: the window's show gives it, unless
// the widget stays hidden in the shown window (it takes the value when it is shown itself).
class TWenBoundControl::TWindowWatch : public QObject {
 public:
  explicit TWindowWatch(TWenBoundControl* control) : control_(control) {}
  ~TWindowWatch() override { Stop(); }

  void Start(QWidget* window) {
    if (window_ == window) return;
    Stop();
    window_ = window;
    window_->installEventFilter(this);
  }
  void Stop() {
    if (window_ != nullptr) window_->removeEventFilter(this);
    window_ = nullptr;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == window_ && control_->widget_->isVisible()) {
      platform::gui::RunGuarded([this] { control_->Catchup(); });
    }
    return false;
  }

 private:
  TWenBoundControl* control_;
  QPointer<QWidget> window_;  // cleared when the window goes first
};

// Knows the control's window without walking up the parents at every record move: it watches
// the widget's ancestors up to the window, and a new parent (or window flags, which come with
// one) of any of them makes it look again. The widget's own new parent reaches BeforeEvent.
class TWenBoundControl::TAncestorWatch : public QObject {
 public:
  ~TAncestorWatch() override { Stop(); }

  QWidget* Window(QWidget* widget) {
    if (window_ != nullptr) return window_;
    Stop();
    for (QWidget* w = widget; !w->isWindow() && w->parentWidget() != nullptr;) {
      w = w->parentWidget();
      w->installEventFilter(this);
      ancestors_.emplace_back(w);
    }
    window_ = widget->window();
    return window_;
  }
  void Forget() { window_ = nullptr; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ParentChange) Forget();
    return false;
  }

 private:
  void Stop() {
    for (const QPointer<QWidget>& w : ancestors_) {
      if (w != nullptr) w->removeEventFilter(this);
    }
    ancestors_.clear();
  }

  // An ancestor (or the widget): it goes only with the widget, unless one of them gets a new
  // parent first, which forgets it.
  QWidget* window_ = nullptr;
  std::vector<QPointer<QWidget>> ancestors_;
};

TWenBoundControl::TWenBoundControl(QWidget* widget, bool takes_focus)
    : widget_(widget), takes_focus_(takes_focus) {}

TWenBoundControl::~TWenBoundControl() {
  watch_.reset();
  ancestors_.reset();
  pending_ = false;
  data_link_.ClearEvents();
  data_link_.SetControl(nullptr);
  data_link_.SetDataSource(nullptr);
}

void TWenBoundControl::SetDataSource(TWenDataSource* data_source) {
  data_link_.SetDataSource(data_source);
  data_link_.UpdateField();
}

bool TWenBoundControl::StoreOnExit() {
  try {
    data_link_.UpdateRecord();
    return true;
  } catch (const std::exception& error) {
    widget_->setFocus(Qt::OtherFocusReason);
    platform::gui::ShowHandlerException(error);
    return false;
  }
}

bool TWenBoundControl::KeepChange(bool may_keep) {
  // A value kept before is replaced; the watch stays for the next kept change.
  pending_ = false;
  if (!may_keep || data_link_.Editing()) return false;
  if (!ancestors_) ancestors_ = std::make_unique<TAncestorWatch>();
  QWidget* const window = ancestors_->Window(widget_);
  // A widget that cannot be seen (its window hidden, or itself or a parent hidden in a shown
  // window) need not lay the value out yet.
  if (widget_->isVisible()) return false;
  if (listened_ < 0) listened_ = Listened() ? 1 : 0;
  if (listened_ != 0) return false;
  pending_ = true;
  if (!watch_) watch_ = std::make_unique<TWindowWatch>(this);
  watch_->Start(window);
  return true;
}

void TWenBoundControl::Catchup() const {
  if (!pending_) return;
  auto* self = const_cast<TWenBoundControl*>(this);
  self->pending_ = false;
  self->watch_->Stop();
  self->ApplyPending();
}

void TWenBoundControl::BeforeEvent(const QEvent* event) const {
  if (event->type() == QEvent::ParentChange && ancestors_) ancestors_->Forget();
  if (!pending_) return;
  switch (event->type()) {
    case QEvent::Polish:  // sent to hidden widgets too when their window is first shown
    case QEvent::PolishRequest:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::Timer:
    case QEvent::MetaCall:
    case QEvent::DeferredDelete:
    case QEvent::DynamicPropertyChange:
    case QEvent::ThreadChange:
    case QEvent::Destroy:
      return;
    default:
      // Inside the toolkit's event delivery: nothing may unwind through it.
      platform::gui::RunGuarded([this] { Catchup(); });
  }
}

bool TWenBoundControl::CanFocus() const {
  return takes_focus_ && widget_->isVisible() && widget_->isEnabled() &&
         widget_->focusPolicy() != Qt::NoFocus;
}

void TWenBoundControl::SetFocus() {
  if (takes_focus_) widget_->setFocus(Qt::OtherFocusReason);
}

}  // namespace components
