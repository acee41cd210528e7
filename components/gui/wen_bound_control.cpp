#include "components/gui/wen_bound_control.h"

#include <QEvent>
#include <QWidget>
#include <exception>

#include "platform/gui/guarded.h"

namespace components {

// Watches the window of a control whose widget owes a value: the window's show gives it.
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
    if (event->type() == QEvent::Show && watched == window_) {
      platform::gui::RunGuarded([this] { control_->Catchup(); });
    }
    return false;
  }

 private:
  TWenBoundControl* control_;
  QPointer<QWidget> window_;  // cleared when the window goes first
};

TWenBoundControl::TWenBoundControl(QWidget* widget, bool takes_focus)
    : widget_(widget), takes_focus_(takes_focus) {}

TWenBoundControl::~TWenBoundControl() {
  watch_.reset();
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

bool TWenBoundControl::MayDefer() const {
  if (data_link_.Editing() || widget_->window()->isVisible()) return false;
  if (listened_ < 0) listened_ = Listened() ? 1 : 0;
  return listened_ == 0;
}

void TWenBoundControl::Defer() {
  if (pending_) return;
  pending_ = true;
  if (!watch_) watch_ = std::make_unique<TWindowWatch>(const_cast<TWenBoundControl*>(this));
  watch_->Start(widget_->window());
}

void TWenBoundControl::DropPending() {
  // The watch stays: the next deferred change needs it again.
  pending_ = false;
}

void TWenBoundControl::Catchup() const {
  if (!pending_) return;
  auto* self = const_cast<TWenBoundControl*>(this);
  self->pending_ = false;
  self->watch_->Stop();
  self->ApplyPending();
}

void TWenBoundControl::BeforeEvent(const QEvent* event) const {
  if (!pending_) return;
  switch (event->type()) {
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
