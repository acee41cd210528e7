#include "components/gui/rs_super_check.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "components/gui/paint_helpers.h"
#include "platform/gui/guarded.h"
#include "platform/gui/text.h"

namespace components {

namespace {

using platform::gui::AnsiToQString;

constexpr TrsCheckModel::TColor kClWindowText = 0x80000008;
constexpr TrsCheckModel::TColor kClBtnFace = 0x8000000F;
constexpr TrsCheckModel::TColor kClBtnShadow = 0x80000010;
constexpr TrsCheckModel::TColor kClGrayText = 0x80000011;
constexpr TrsCheckModel::TColor kClBtnHighlight = 0x80000014;

// A round box of side s at `box`, drawn pixel by pixel so that the circle is even at any size:
// the face inside two one-pixel rings; each ring's upper-left half (up to the diagonal from the
// upper right to the lower left) in its first colour, the lower-right half in its second.
void RoundBox(QPainter& p, const QRect& box, const QColor& face, const QColor (&outer)[2],
              const QColor (&inner)[2]) {
  // Example with s = 13: centre is 6 and radius 6.5. Pixel (0,6) has d = 6, which is over 5.5, so
  // it is outer ring. Pixel (1,6) has d = 5, so it is inner ring. Pixel (0,0) has d ≈ 8.49 and is
  // skipped, so it keeps the background.
  const int s = box.width();
  const double centre = (s - 1) / 2.0;
  const double radius = s / 2.0;
  for (int y = 0; y < s; ++y) {
    for (int x = 0; x < s; ++x) {
      const double d = std::hypot(x - centre, y - centre);
      if (d > radius) continue;
      // With s = 13, pixels where x + y <= 12 lie on or above the anti-diagonal and take index 0.
      const int half = x + y <= s - 1 ? 0 : 1;
      const QColor& color = d > radius - 1 ? outer[half] : d > radius - 2 ? inner[half] : face;
      p.fillRect(QRect(box.left() + x, box.top() + y, 1, 1), color);
    }
  }
}

// The light half of a round box's outer ring: the highlight, or a mid grey where the highlight
// would not stand out from the background `behind` (a box on a white panel), so that the ring
// stays whole on any background.
QColor OuterLight(const QColor& behind) {
  const QColor light = C(kClBtnHighlight);
  // Contrast is the largest per-channel difference. For example, 255 against a background channel
  // of 240 gives 15, which is below 48, so the grey is used.
  const int contrast =
      std::max({std::abs(light.red() - behind.red()), std::abs(light.green() - behind.green()),
                std::abs(light.blue() - behind.blue())});
  return contrast < 48 ? QColor(0xA0, 0xA0, 0xA0) : light;
}

}  // namespace

TrsSuperCheck::TrsSuperCheck(QWidget* parent)
    : QWidget(parent), color_(kClBtnFace), font_color_(kClWindowText) {
  setFocusPolicy(Qt::TabFocus);
  // This is only a starting size; the first Repaint replaces it with the computed layout.
  resize(97, 15);
}

TrsSuperCheck::~TrsSuperCheck() = default;

void TrsSuperCheck::SetCaption(const std::string& value) {
  caption_ = value;
  // The accelerator is grabbed again before the repaint so that the shortcut follows the new
  // caption.
  GrabAccelerator();
  Repaint();
}

void TrsSuperCheck::SetColor(TColor value) {
  color_ = value;
  Repaint();
}

void TrsSuperCheck::SetFontColor(TColor value) {
  font_color_ = value;
  Repaint();
}

void TrsSuperCheck::SetTabStop(bool value) { setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus); }

// Collects every TrsSuperCheck under the same parent, this one included. A control with no parent
// gets an empty list.
std::vector<TrsCheckModel*> TrsSuperCheck::GroupSiblings() {
  std::vector<TrsCheckModel*> out;
  if (!parentWidget()) return out;
  for (QObject* child : parentWidget()->children()) {
    if (auto* check = dynamic_cast<TrsSuperCheck*>(child)) out.push_back(check);
  }
  return out;
}

void TrsSuperCheck::Fire(const TNotifyEvent& event) {
  // An unset handler is skipped.
  if (event) platform::gui::RunGuarded([&] { event(this); });
}

void TrsSuperCheck::Changed() { Fire(OnChange); }

void TrsSuperCheck::Repaint() {
  ApplyAutoSize();
  update();
}

QSize TrsSuperCheck::CaptionSize() const {
  const QFontMetrics fm(font());
  const TAccelCaption c = StripAccelerator(caption_);
  return QSize(fm.horizontalAdvance(AnsiToQString(c.Text)), fm.height());
}

TrsCheckModel::TCheckLayout TrsSuperCheck::CurrentLayout() {
  const QSize text = CaptionSize();
  // The caption's presence is passed separately, so an empty caption is laid out without a text
  // area.
  return Layout(width(), height(), text.width(), text.height(), !caption_.empty());
}

void TrsSuperCheck::ApplyAutoSize() {
  const TCheckLayout l = CurrentLayout();
  // The widget is resized only when the computed size differs from the current one.
  if (l.Width != width() || l.Height != height()) resize(l.Width, l.Height);
}

void TrsSuperCheck::GrabAccelerator() {
  // A shortcut_id_ of 0 means nothing is grabbed. A caption with no mnemonic leaves it at 0.
  if (shortcut_id_ != 0) releaseShortcut(shortcut_id_);
  shortcut_id_ = 0;
  const QKeySequence key = QKeySequence::mnemonic(AnsiToQString(caption_));
  if (!key.isEmpty()) shortcut_id_ = grabShortcut(key);
}

void TrsSuperCheck::Click() {
  // The state is read before focusing, because taking focus can change it.
  const bool was_checked = Checked();
  if (!hasFocus() && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  // With AutoCheck the focus may just have checked the control: that was this click's
  // change, so it is not undone at once.
  if (was_checked || !Checked()) ClickToggle();
  Fire(OnClick);
}

bool TrsSuperCheck::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    // The accelerator takes the focus; it does not click.
    if (isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus)
      setFocus(Qt::ShortcutFocusReason);
    // Returning true consumes the shortcut, so QWidget never handles it.
    return true;
  }
  return QWidget::event(event);
}

void TrsSuperCheck::paintEvent(QPaintEvent*) {
  const TCheckLayout l = CurrentLayout();
  QPainter p(this);
  p.fillRect(rect(), C(color_));
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect();
    focus.backgroundColor = C(color_);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }

  // Caption, transparent, its accelerator underlined.
  if (!caption_.empty()) {
    p.setFont(font());
    p.setPen(C(isEnabled() ? font_color_ : kClGrayText));
    // The text area comes from the layout, not from the whole widget rect.
    const QRect text(l.TextLeft, l.TextTop, l.TextRight - l.TextLeft, l.TextBottom - l.TextTop);
    const int align = (l.TextRightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                      Qt::TextSingleLine | Qt::TextShowMnemonic;
    p.drawText(text, align, AnsiToQString(caption_));
  }

  // Box.
  const int s = l.BoxSize;
  const QRect box(l.BoxX, l.BoxY, s, s);
  const QColor face = C(ColorFace());
  const QColor mark = C(ColorCheck());
  if (CheckStyle() != csRound) {
    p.fillRect(box, face);
    QRect ring = box;
    // Two rings are drawn, an outer shadow/highlight pair and then a black/face pair, matching the
    // rings of RoundBox.
    FrameRing(p, ring, C(kClBtnShadow), C(kClBtnHighlight));
    FrameRing(p, ring, Qt::black, C(kClBtnFace));
    if (Checked()) {
      // The mark sits 4 pixels inside each edge. With s = 13 it is a 5 by 5 area.
      const QRect m = box.adjusted(4, 4, -4, -4);
      p.setPen(QPen(mark, 2));
      if (CheckStyle() == csSquareX) {
        p.drawLine(m.topLeft(), m.bottomRight());
        p.drawLine(m.bottomLeft(), m.topRight());
      } else {
        // The tick runs from the middle of the left edge down to the lower left, then up to the
        // upper right.
        const QPoint middle_left(m.left(), (m.top() + m.bottom()) / 2);
        p.drawLine(middle_left, m.bottomLeft());
        p.drawLine(m.bottomLeft(), m.topRight());
      }
    }
  } else {
    RoundBox(p, box, face, {C(kClBtnShadow), OuterLight(C(color_))}, {Qt::black, C(kClBtnFace)});
    if (Checked()) {
      // With s = 13, d is 4 and the dot rect is 5 by 5. The ellipse rect is one pixel smaller on
      // each axis, so the outlined ellipse stays within the dot.
      const int d = s / 3;
      const QRect dot = box.adjusted(d, d, -d, -d);
      p.setPen(QPen(mark, 1));
      p.setBrush(mark);
      p.drawEllipse(QRect(dot.left(), dot.top(), dot.width() - 1, dot.height() - 1));
    }
  }
}

void TrsSuperCheck::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QWidget::mousePressEvent(event);
}

void TrsSuperCheck::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs both the press and the release inside this widget with the left button.
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) pressed_ = false;
  QWidget::mouseReleaseEvent(event);
  // Click runs after the base handler, so the release is fully handled before any toggle.
  if (click) Click();
}

void TrsSuperCheck::keyPressEvent(QKeyEvent* event) {
  // Return and Enter move focus to the next control instead of clicking.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();
    event->accept();
    return;
  }
  const QString text = event->text();
  // The space click comes before OnKeyPress, so the handler sees the new state.
  if (event->key() == Qt::Key_Space) Click();
  if (OnKeyPress && text.size() == 1) {
    std::string ansi = platform::gui::QStringToAnsi(text);
    // A character that does not convert to ANSI reaches the handler as '\0'.
    char key = ansi.empty() ? '\0' : ansi[0];
    platform::gui::RunGuarded([&] { OnKeyPress(this, key); });
  }
  // Space is accepted here, so it is not passed to the parent.
  if (event->key() == Qt::Key_Space) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TrsSuperCheck::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Enter runs before OnEnter on focus in. On focus out the order is mirrored, with OnExit before
  // Exit.
  Enter();
  Fire(OnEnter);
  update();
}

void TrsSuperCheck::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  Fire(OnExit);
  Exit();
  update();
}

void TrsSuperCheck::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A font change alters the caption size and so the layout. An enabled change alters the caption
  // colour.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) Repaint();
}

}  // namespace components
