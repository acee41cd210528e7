/*
 * Label that shows one field's display text through data_link_. DataChange either stores the field
 * in value_ when KeepChange defers the change, or sets QLabel's text at once. text() reads the
 * kept value while Pending(). The public writes and size hints call Catchup first.
 */
#include "components/gui/wen_text.h"

#include "components/core/wen_dataset.h"
#include "platform/gui/text.h"

namespace components {

using platform::gui::AnsiToQString;

TWenText::TWenText(QWidget* parent) : QLabel(parent), TWenBoundControl(this, false) {
  // Plain text always: a field's text is never read as markup.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  data_link_.OnDataChange = [this](TWenFieldDataLink*) { DataChange(); };
}

std::string TWenText::Caption() const { return platform::gui::QStringToAnsi(text()); }

QString TWenText::text() const {
  // While a value is pending, QLabel's own text lags, so the kept value's text is formatted here
  // instead.
  if (Pending()) return AnsiToQString(value_.Field()->TextOf(value_.Value()));
  return QLabel::text();
}

void TWenText::setText(const QString& text) {
  Catchup();
  QLabel::setText(text);
}

void TWenText::clear() {
  Catchup();
  QLabel::clear();
}

QSize TWenText::sizeHint() const {
  Catchup();
  return QLabel::sizeHint();
}

QSize TWenText::minimumSizeHint() const {
  Catchup();
  return QLabel::minimumSizeHint();
}

void TWenText::DataChange() {
  TWenField* field = data_link_.Field();
  // KeepChange is told whether a field exists; when it defers, value_ takes the field for later.
  if (KeepChange(field != nullptr)) {
    value_.Take(field);
    return;
  }
  // A null field shows empty text.
  QLabel::setText(field != nullptr ? AnsiToQString(field->GetText()) : QString());
}

void TWenText::ApplyPending() {
  // Uses QLabel::setText directly, because this class's setText would call Catchup again.
  QLabel::setText(AnsiToQString(value_.Field()->TextOf(value_.Value())));
}

void TWenText::connectNotify(const QMetaMethod&) { ListenersChanged(); }

void TWenText::disconnectNotify(const QMetaMethod&) { ListenersChanged(); }

bool TWenText::event(QEvent* event) {
  BeforeEvent(event);
  return QLabel::event(event);
}

}  // namespace components
