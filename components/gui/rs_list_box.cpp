/*
 * Draws and drives a list box whose lines carry tab columns, style marks, glyphs and check boxes,
 * with a header that follows its columns. TrsListModel holds the lines and lays each one out into
 * text runs, glyph places and separator positions, measuring text through MeasureText. TrsListBox,
 * a QListWidget, keeps one placeholder row for each model line at the same index and paints every
 * row through its Delegate, which calls DrawItem; TrsListHeader lays out its caption with the same
 * model. After a model change, UpdateExtent renews row widths and the scroll bar, and Invalidate
 * repaints rows and header.
 */
#include "components/gui/rs_list_box.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <stdexcept>

#include "components/gui/paint_helpers.h"
#include "platform/gui/guarded.h"
#include "platform/gui/text.h"

namespace components {

namespace {

using platform::gui::AnsiToQString;
using platform::gui::ColorFromBgr;
using platform::gui::ShownPart;

constexpr TColor kClWindow = 0x80000005;
constexpr TColor kClWindowText = 0x80000008;
constexpr TColor kClHighlight = 0x8000000D;
constexpr TColor kClHighlightText = 0x8000000E;
constexpr TColor kClBtnFace = 0x8000000F;
constexpr TColor kClBtnShadow = 0x80000010;
constexpr TColor kClBtnHighlight = 0x80000014;
constexpr TColor kClGray = 0x808080;
constexpr TColor kOlive = 0x008080;

// An outline of r, one pixel wide.
void FrameRect(QPainter& p, const QRect& r, const QColor& color) {
  Row(p, r.left(), r.right(), r.top(), color);
  Row(p, r.left(), r.right(), r.bottom(), color);
  Column(p, r.left(), r.top(), r.bottom(), color);
  Column(p, r.right(), r.top(), r.bottom(), color);
}

void RunGuarded(const std::function<void()>& fn) {
  // An empty handler is skipped; any other runs through the platform's guarded call.
  if (fn) platform::gui::RunGuarded(fn);
}

int CheckedSlot(int slot) {
  // Slots are numbered from 1 outside and stored from 0, so slot 1 is index 0; anything outside 1
  // to kSlots throws.
  if (slot < 1 || slot > TGlyphList::kSlots) throw std::out_of_range("glyph slot outside 1 ... 9");
  return slot - 1;
}

}  // namespace

// ---- glyphs ----

TColor GlyphTransparentColor(const QImage& bitmap) {
  // An empty bitmap has no pixel to read and falls back to kOlive.
  if (bitmap.isNull() || bitmap.width() < 1 || bitmap.height() < 1) return kOlive;
  // The bottom-left pixel gives the glyph's transparent color, packed with red in the low byte and
  // blue in bits 16 to 23: red 0x12, green 0x34, blue 0x56 gives 0x563412.
  const QRgb pixel = bitmap.pixel(0, bitmap.height() - 1);
  return static_cast<TColor>(qRed(pixel)) | static_cast<TColor>(qGreen(pixel)) << 8 |
         static_cast<TColor>(qBlue(pixel)) << 16;
}

void DrawGlyph(QPainter& painter, int x, int y, const QImage& bitmap, const QColor& background) {
  if (bitmap.isNull()) return;
  const QColor transparent = ColorFromBgr(GlyphTransparentColor(bitmap));
  // Alpha is masked off on both sides, so only the RGB value decides which pixels count as
  // transparent.
  const QRgb key = transparent.rgb() & 0xFFFFFF;
  QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
  const QRgb fill = background.rgb();
  for (int row = 0; row < image.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int col = 0; col < image.width(); ++col) {
      // Each pixel of the transparent color is overwritten with the background; the image is then
      // drawn opaque, without blending.
      if ((line[col] & 0xFFFFFF) == key) line[col] = fill;
    }
  }
  painter.drawImage(x, y, image);
}

QImage& TGlyphList::Glyph(int slot) {
  std::optional<QImage>& s = slots_[static_cast<std::size_t>(CheckedSlot(slot))];
  // A slot that was never set gets an empty image on first access, so the returned reference can
  // be assigned to.
  if (!s) s.emplace();
  return *s;
}

// copy() gives the slot its own pixel data, apart from the caller's image.
void TGlyphList::SetGlyph(int slot, const QImage& bitmap) { Glyph(slot) = bitmap.copy(); }

const QImage* TGlyphList::Drawable(int slot) const {
  // Unlike Glyph, an out-of-range slot yields null here instead of throwing, as does an unset or
  // empty image, so drawing code just skips such glyphs.
  if (slot < 1 || slot > kSlots) return nullptr;
  const std::optional<QImage>& s = slots_[static_cast<std::size_t>(slot - 1)];
  if (!s || s->isNull() || s->width() < 1 || s->height() < 1) return nullptr;
  return &*s;
}

// ---- header ----

TrsCustomHeader::TrsCustomHeader(QWidget* parent) : QWidget(parent) {
  // paintEvent fills the whole rect itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TrsListHeader::TrsListHeader(QWidget* parent) : TrsCustomHeader(parent), color_(kClBtnFace) {
  resize(121, 19);
}

void TrsListHeader::SetBorderStyle(TBorderStyle value) {
  border_style_ = value;
  update();
}

void TrsListHeader::SetCtl3D(bool value) {
  ctl_3d_ = value;
  update();
}

void TrsListHeader::SetSeparators(TrsListModel::TSepStyle value) {
  separators_ = value;
  update();
}

void TrsListHeader::SetCaption(const std::string& value) {
  caption_ = value;
  update();
}

void TrsListHeader::SetColor(TColor value) {
  color_ = value;
  update();
}

void TrsListHeader::SetListBox(TrsListBox* list_box) { list_box_ = list_box; }

void TrsListHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  const QColor background = C(color_);
  p.fillRect(r, background);
  if (border_style_ == bsSingle) {
    FrameRect(p, r, Qt::black);
    // The black frame takes the outermost pixel; the 3D ring and the glyphs use the rect inside
    // it.
    r.adjust(1, 1, -1, -1);
  }
  if (ctl_3d_) FrameRing(p, r, C(kClBtnHighlight), C(kClBtnShadow));

  const TrsListBox* list = list_box_;
  const QFont base = list ? list->font() : font();
  // Text is centred vertically in the list's font: a height of 19 and a font height of 13 give
  // text_top 3.
  const int text_top = (height() - QFontMetrics(base).height()) / 2;
  // Without a list the caption is drawn plainly from x 2, cut to the header's width.
  if (!list) {
    p.setFont(base);
    p.setPen(C(kClWindowText));
    p.drawText(QPoint(2, text_top + QFontMetrics(base).ascent()),
               ShownPart(AnsiToQString(caption_), base, width() - 2));
    return;
  }
  const TrsListModel& model = list->model_;
  // The caption starts where the list's lines start, 2 pixels in plus the check margin when the
  // list style is not lsStandard, so its tab columns line up with the rows.
  const int x0 = 2 + (model.ListStyle() != TrsListModel::lsStandard ? model.CheckMargin() : 0);
  // The caption goes through the same layout as a list line, so its style marks, tab runs and
  // glyph places follow the list's settings.
  const TrsListModel::TLineLayout layout = model.LayoutLine(caption_, x0);
  const QFont styled = list->StyledFont(layout.Style);
  p.setFont(styled);
  p.setPen(C(layout.Style.Color.value_or(list->FontColor())));
  const int baseline = text_top + QFontMetrics(styled).ascent();
  for (const TrsListModel::TTextRun& run : layout.Runs) {
    p.drawText(QPoint(run.X, baseline),
               ShownPart(AnsiToQString(run.Text), styled, width() - run.X));
  }
  for (const TrsListModel::TGlyphPlace& glyph : layout.Glyphs) {
    if (const QImage* bitmap = list->Glyphs().Drawable(glyph.Slot)) {
      // Header glyphs sit at the top of the inner rect, not centred as in the rows.
      DrawGlyph(p, glyph.X, r.top(), *bitmap, background);
    }
  }
  const std::vector<int> positions = model.SeparatorPositions();
  const int bottom = height() - 1;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const int x = positions[i];
    // Each separator takes the three columns left of its position: shadow, black, then highlight,
    // or shadow again on separator i while section i is pressed, which draws it pressed in.
    Column(p, x - 3, 1, bottom, C(kClBtnShadow));
    Column(p, x - 2, 0, bottom, Qt::black);
    const bool pressed = pressed_section_ == static_cast<int>(i);
    Column(p, x - 1, 0, bottom, C(pressed ? kClBtnShadow : kClBtnHighlight));
  }
}

void TrsListHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int x = event->position().toPoint().x();
  // Without a list there are no tab positions: the whole header is section 1.
  pressed_section_ = list_box_ ? list_box_->model_.HeaderSectionAt(x) : 1;
  const int section = pressed_section_;
  // OnClickSection fires on the press, before the repaint that shows the pressed look.
  if (OnClickSection) RunGuarded([&] { OnClickSection(this, section); });
  update();
}

void TrsListHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_section_ = -1;
  update();
  // The pressed look ends on any left release, but OnClick fires only when the release is still
  // inside the header.
  if (OnClick && rect().contains(event->position().toPoint())) {
    RunGuarded([&] { OnClick(this); });
  }
}

// ---- list box ----

// Draws each row by the list's DrawItem at the list's fixed line height; a row is as wide as
// the horizontal extent (and at least as wide as the view).
class TrsListBox::Delegate : public QAbstractItemDelegate {
 public:
  explicit Delegate(TrsListBox* list) : QAbstractItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int row = index.row();
    // Rows the model no longer has are left unpainted.
    if (row < 0 || row >= list_->Count()) return;
    painter->save();
    QRect rect = option.rect;
    // The row is widened to the viewport's right edge, so a row narrower than the view still fills
    // its background.
    rect.setRight(std::max(rect.right(), list_->viewport()->width() - 1));
    painter->setClipRect(rect);
    list_->DrawItem(*painter, row, rect, (option.state & QStyle::State_Selected) != 0);
    // The focus frame is drawn only while the list itself has focus, not merely because the item
    // is current.
    if ((option.state & QStyle::State_HasFocus) && list_->hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.rect = rect;
      focus.state = option.state;
      focus.backgroundColor = C(kClHighlight);
      list_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, list_);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // Every row gets the same hint: the model's horizontal extent wide and the fixed item height
    // tall, each at least 1 pixel.
    return QSize(std::max(list_->model_.HorzExtent(), 1), std::max(list_->ItemHeight(), 1));
  }

  // An invalid index tells the view that the size hints of all rows changed, so it lays them out
  // again.
  void RowsChanged() { emit sizeHintChanged(QModelIndex()); }

 private:
  TrsListBox* list_;
};

TrsListBox::TrsListBox(QWidget* parent)
    : QListWidget(parent),
      model_([this](std::string_view text, const TLineStyle& style) {
        return MeasureText(text, style);
      }),
      color_(kClWindow),
      font_color_(kClWindowText),
      delegate_(new Delegate(this)) {
  setItemDelegate(delegate_);
  viewport()->setMouseTracking(true);  // moves without a button reach OnMouseMove
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // The horizontal bar starts off; UpdateExtent turns it on when the model's extent needs it.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSpacing(0);
  // These setters bring the frame and the palette in line with the fields' initial values.
  SetBorderStyle(bsSingle);
  SetColor(color_);
  model_.SetWidth(width());
}

TrsListBox::~TrsListBox() {
  // A header still pointing at this list is detached, so its later paints fall back to the plain
  // caption.
  if (header_ && header_->list_box_ == this) header_->SetListBox(nullptr);
}

void TrsListBox::Loaded() {
  // Runs only while the model is still loading, so a later show does nothing here.
  if (!model_.Loading()) return;
  // The model gets the current width before it ends loading.
  model_.SetWidth(width());
  model_.Loaded();
  UpdateExtent();
  Invalidate();
}

int TrsListBox::MeasureText(std::string_view text, const TLineStyle& style) const {
  return QFontMetrics(StyledFont(style)).horizontalAdvance(AnsiToQString(std::string(text)));
}

QFont TrsListBox::StyledFont(const TLineStyle& style) const {
  // Starts from the list's font and only adds the line's attributes; none is ever removed.
  QFont f = font();
  if (style.Bold) f.setBold(true);
  if (style.Italic) f.setItalic(true);
  if (style.Underline) f.setUnderline(true);
  if (style.StrikeOut) f.setStrikeOut(true);
  return f;
}

// ---- lines ----

namespace {
// The row that stands for line index: the line's text as drawn, for search and accessibility.
QListWidgetItem* Placeholder(const TrsListModel& model, int index) {
  return new QListWidgetItem(AnsiToQString(model.VisibleLine(index)));
}
}  // namespace

int TrsListBox::AddItem(const std::string& text, std::size_t markup_end) {
  // The model chooses the position (it may sort), and the row goes in at that same index, keeping
  // rows and model lines parallel.
  const int pos = model_.AddString(text, markup_end);
  insertItem(pos, Placeholder(model_, pos));
  UpdateExtent();
  return pos;
}

int TrsListBox::InsertItem(int index, const std::string& text, std::size_t markup_end) {
  const int pos = model_.InsertString(index, text, markup_end);
  // A negative position from the model means the line was not inserted, so no row is added.
  if (pos < 0) return -1;
  insertItem(pos, Placeholder(model_, pos));
  UpdateExtent();
  return pos;
}

bool TrsListBox::DeleteItem(int index) {
  // The row is removed only after the model has removed the line, so both keep the same count.
  if (!model_.DeleteString(index)) return false;
  // takeItem hands the row back unowned, so it is deleted here.
  delete takeItem(index);
  UpdateExtent();
  return true;
}

void TrsListBox::ClearItems() {
  model_.ResetContent();
  clear();
  UpdateExtent();
}

void TrsListBox::SetItems(const std::vector<std::string>& lines) {
  model_.SetLines(lines);
  SyncRows();
}

void TrsListBox::SetSorted(bool value) {
  if (value == model_.Sorted()) return;
  model_.SetSorted(value);
  SyncRows();
}

void TrsListBox::SyncRows() {
  // Rebuilds every row from the model in the model's order, for changes that may reorder or
  // replace many lines.
  clear();
  for (int i = 0; i < model_.Count(); ++i) addItem(Placeholder(model_, i));
  UpdateExtent();
  Invalidate();
}

void TrsListBox::SetItemIndex(int index) {
  if (index < 0 || index >= Count()) {
    // An index outside the lines clears the selection instead of moving it.
    selectionModel()->clear();
  } else {
    setCurrentRow(index);
  }
}

int TrsListBox::TopIndex() const {
  // The row at the viewport's top-left corner; an empty list gives 0.
  const QModelIndex top = indexAt(QPoint(0, 0));
  return top.isValid() ? top.row() : 0;
}

void TrsListBox::SetTopIndex(int index) {
  if (index < 0 || index >= Count()) return;
  // Scrolls so the row stands at the top; an index outside the lines is ignored.
  scrollTo(model()->index(index, 0), QAbstractItemView::PositionAtTop);
}

void TrsListBox::SetMultiSelect(bool value) {
  // ExtendedSelection lets shift and control clicks select several rows.
  setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                         : QAbstractItemView::SingleSelection);
}

// ---- flags ----

void TrsListBox::SetChecked(int index, bool value) {
  model_.SetChecked(index, value);
  Invalidate();
}

void TrsListBox::CheckAll() {
  model_.CheckAll();
  Invalidate();
}

void TrsListBox::UncheckAll() {
  model_.UncheckAll();
  Invalidate();
}

void TrsListBox::ToggleCurrent() {
  // currentRow is -1 without a current row; the repaint happens only when the model reports a
  // change.
  if (model_.ToggleLine(currentRow())) Invalidate();
}

// ---- properties ----

void TrsListBox::SetHorzScrollBar(bool value) {
  // Setters that can change line widths call UpdateExtent; SetCheckStyle and SetSeparators only
  // repaint.
  model_.SetHorzScrollBar(value);
  UpdateExtent();
}

void TrsListBox::SetTabStops(bool value) {
  // Setting the value it already has does nothing, not even a repaint.
  if (value == model_.TabStops()) return;
  model_.SetTabStops(value);
  UpdateExtent();
  Invalidate();
}

void TrsListBox::SetTabList(const std::vector<std::string>& lines) {
  model_.SetTabList(lines);
  UpdateExtent();
  Invalidate();
}

void TrsListBox::SetCheck3D(bool value) {
  if (value == model_.Check3D()) return;
  model_.SetCheck3D(value);
  UpdateExtent();
  Invalidate();
}

void TrsListBox::SetListStyle(TListStyle value) {
  if (value == model_.ListStyle()) return;
  model_.SetListStyle(value);
  UpdateExtent();
  Invalidate();
}

void TrsListBox::SetCheckStyle(TCheckStyle value) {
  if (value == model_.CheckStyle()) return;
  model_.SetCheckStyle(value);
  Invalidate();
}

void TrsListBox::SetCheckMargin(int value) {
  if (value == model_.CheckMargin()) return;
  model_.SetCheckMargin(value);
  UpdateExtent();
  Invalidate();
}

void TrsListBox::SetAutoClip(bool value) {
  model_.SetAutoClip(value);
  UpdateExtent();
  Invalidate();
}

void TrsListBox::SetGlyphIdent(char value) {
  model_.SetGlyphIdent(value);
  UpdateExtent();
  Invalidate();
}

void TrsListBox::SetStyleIdent(char value) {
  model_.SetStyleIdent(value);
  UpdateExtent();
  Invalidate();
}

void TrsListBox::SetSeparators(TSepStyle value) {
  if (value == model_.Separators()) return;
  model_.SetSeparators(value);
  Invalidate();
}

void TrsListBox::SetItemHeight(int value) {
  if (value == model_.ItemHeight()) return;
  model_.SetItemHeight(value);
  // The new height reaches the view through the rows' size hints.
  delegate_->RowsChanged();
  Invalidate();
}

void TrsListBox::SetBorderStyle(TBorderStyle value) {
  border_style_ = value;
  if (value == bsSingle) {
    // bsSingle gives a 2-pixel sunken panel; any other style gives no frame.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
  } else {
    setFrameStyle(QFrame::NoFrame);
  }
}

void TrsListBox::SetColor(TColor value) {
  color_ = value;
  QPalette p = palette();
  // The Base color also fills the viewport below the last row.
  p.setColor(QPalette::Base, C(value));
  setPalette(p);
  Invalidate();
}

void TrsListBox::SetFontColor(TColor value) {
  font_color_ = value;
  Invalidate();
}

void TrsListBox::SetRealListHeader(TrsListHeader* header) {
  // Passing null only drops the list's header; a header that is set is bound to this list and
  // takes its border style.
  if (header == header_) return;
  header_ = header;
  if (!header) return;
  header->SetListBox(this);
  header->SetBorderStyle(border_style_);
  header->update();
}

void TrsListBox::Invalidate() {
  viewport()->update();
  // The header is repainted too, since its caption layout and separators depend on the list's
  // settings.
  if (header_) header_->update();
}

void TrsListBox::UpdateExtent() {
  // The bar is shown only when it is enabled and the model reports that the lines need it.
  const bool shown = model_.HorzScrollBar() && model_.HorzScrollBarShown();
  setHorizontalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // The row hints are renewed so the new horizontal extent becomes the row width.
  delegate_->RowsChanged();
}

// ---- drawing ----

void TrsListBox::DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) {
  if (index < 0 || index >= Count()) return;
  const TrsListModel::TLineLayout layout = model_.LayoutLine(index);
  // Selected rows use the highlight colors unless the line's style gives its own text color.
  const QColor background = C(selected ? kClHighlight : color_);

  // Text.
  painter.fillRect(rect, background);
  const QFont styled = StyledFont(layout.Style);
  painter.setFont(styled);
  painter.setPen(C(layout.Style.Color.value_or(selected ? kClHighlightText : font_color_)));
  // Text hangs from the row's top: the baseline is one ascent below it.
  const int baseline = rect.top() + QFontMetrics(styled).ascent();
  for (const TrsListModel::TTextRun& run : layout.Runs) {
    const int x = rect.left() + run.X;
    // Each run is cut at the row's right edge.
    painter.drawText(QPoint(x, baseline),
                     ShownPart(AnsiToQString(run.Text), styled, rect.right() + 1 - x));
  }

  // Check box.
  if (model_.ListStyle() == TrsListModel::lsCheckbox) {
    const int h = model_.ItemHeight();
    // The check box is a square of the item height at the row's left edge.
    QRect box(rect.left(), rect.top(), h, h);
    if (model_.Check3D()) {
      painter.fillRect(box, Qt::white);
      box.adjust(1, 1, -1, -1);
      painter.fillRect(box, C(kClBtnHighlight));
      QRect ring = box;
      FrameRing(painter, ring, C(kClBtnShadow), C(kClBtnHighlight));
      FrameRing(painter, ring, Qt::black, C(kClBtnFace));
    } else {
      painter.fillRect(box, background);
      box.adjust(1, 1, -1, -1);
      painter.fillRect(box, C(kClBtnHighlight));
      FrameRect(painter, box, Qt::black);
    }
    if (model_.GetChecked(index)) {
      // Antialiasing off keeps the marks' lines on whole pixels.
      painter.setRenderHint(QPainter::Antialiasing, false);
      // With item height 16 the box is 14 by 14 at (1,1), the thin X spans 10 by 10 from (3,3),
      // and the bold marks 6 by 6 from (5,5); the check runs from (5,7) to (5,10) to (10,5).
      QRect mark = box.adjusted(2, 2, -2, -2);
      painter.setPen(QPen(Qt::black, 1));
      if (model_.CheckStyle() == TrsListModel::csThinX) {
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.bottomLeft(), mark.topRight());
      }
      painter.setPen(QPen(Qt::black, 2));
      mark.adjust(2, 2, -2, -2);
      if (model_.CheckStyle() == TrsListModel::csSquareX) {
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.bottomLeft(), mark.topRight());
      } else if (model_.CheckStyle() == TrsListModel::csSquareCheck) {
        const QPoint middle_left(mark.left(), (mark.top() + mark.bottom()) / 2);
        painter.drawLine(middle_left, mark.bottomLeft());
        painter.drawLine(mark.bottomLeft(), mark.topRight());
      }
      // The pen is left at 1 pixel for the glyphs and separators drawn after.
      painter.setPen(QPen(Qt::black, 1));
    }
  }

  // Glyphs: they take no room of their own and cover the text where they stand.
  for (const TrsListModel::TGlyphPlace& glyph : layout.Glyphs) {
    const QImage* bitmap = glyphs_.Drawable(glyph.Slot);
    if (!bitmap) continue;
    // Glyphs are centred in the row height: a height of 16 and a 12-pixel bitmap give an offset of
    // 2.
    const int y = rect.top() + (model_.ItemHeight() - bitmap->height()) / 2;
    DrawGlyph(painter, rect.left() + glyph.X, y, *bitmap, background);
  }

  // Separators.
  const TSepStyle separators = model_.Separators();
  // Separators are drawn only when there is a tab list to take positions from.
  if (separators != TrsListModel::spNone && !model_.TabList().empty()) {
    const QColor gray = C(kClGray);
    const int bottom = rect.top() + model_.ItemHeight() - 1;
    if (separators == TrsListModel::spVert || separators == TrsListModel::spBoth) {
      for (const int x : model_.SeparatorPositions()) {
        // The vertical line falls 3 pixels left of the position, the column in which the header
        // draws its shadow.
        Column(painter, rect.left() + x - 3, rect.top(), bottom, gray);
      }
    }
    if (separators == TrsListModel::spHorz || separators == TrsListModel::spBoth) {
      // The horizontal line is the row's last pixel row.
      Row(painter, rect.left(), rect.right(), bottom, gray);
    }
  }
}

// ---- input ----

void TrsListBox::Fire(const TNotifyEvent& event) {
  if (event) RunGuarded([&] { event(this); });
}

void TrsListBox::FireMouse(const TMouseEvent& handler, QMouseEvent* event, TShiftState extra) {
  TMouseButton button;
  // Buttons that MouseButtonOf cannot map fire nothing.
  if (!handler || !MouseButtonOf(event->button(), &button)) return;
  const QPoint pos = event->position().toPoint();
  // extra adds flags such as ssDouble for a double click.
  const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons()) | extra;
  RunGuarded([&] { handler(this, button, shift, pos.x(), pos.y()); });
}

void TrsListBox::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);  // the selection first
  FireMouse(OnMouseDown, event);
  // Toggling and OnClick come only from a left click on a row; OnMouseDown fires for any mapped
  // button.
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  if (!indexAt(pos).isValid()) return;
  // The model decides from x alone whether the click toggles; the current row is already the
  // clicked one.
  if (model_.ClickToggles(pos.x())) ToggleCurrent();
  Fire(OnClick);
}

void TrsListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  FireMouse(OnMouseUp, event);
}

void TrsListBox::mouseMoveEvent(QMouseEvent* event) {
  QListWidget::mouseMoveEvent(event);
  if (!OnMouseMove) return;
  const QPoint pos = event->position().toPoint();
  const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
  RunGuarded([&] { OnMouseMove(this, shift, pos.x(), pos.y()); });
}

void TrsListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  // A double click reports OnMouseDown once more, with ssDouble added.
  FireMouse(OnMouseDown, event, ssDouble);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
    Fire(OnDblClick);
  }
}

void TrsListBox::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  if (OnKeyDown) {
    const TShiftState shift = ShiftStateOf(event->modifiers());
    RunGuarded([&] { OnKeyDown(this, key, shift); });
    // A handler that sets key to 0 swallows the key: the list never sees it.
    if (key == 0) {
      event->accept();
      return;
    }
  }
  // The character the key types, as OnKeyPress may change it (0: none, or swallowed).
  const QString text = event->text();
  char ch = '\0';
  // Only a key that types exactly one character has one, converted to ANSI.
  if (text.size() == 1) {
    const std::string ansi = platform::gui::QStringToAnsi(text);
    ch = ansi.empty() ? '\0' : ansi[0];
  }
  const char typed = ch;
  if (typed != '\0' && OnKeyPress) {
    RunGuarded([&] { OnKeyPress(this, ch); });
    if (ch == '\0') {
      event->accept();
      return;
    }
  }
  const int before = currentRow();
  if (ch == typed) {
    // Unchanged, or with no character, the original event goes to the list.
    QListWidget::keyPressEvent(event);
  } else {
    // The handler typed another character: the list handles that one.
    const QString changed = AnsiToQString(std::string(1, ch));
    const int changed_key = changed.toUpper().at(0).unicode();  // Qt's key codes of characters
    // A handler turning 'a' into 'b' makes a key event with Qt::Key_B and the text b.
    QKeyEvent replaced(QEvent::KeyPress, changed_key, event->modifiers(), changed,
                       event->isAutoRepeat());
    QListWidget::keyPressEvent(&replaced);
  }
  // A Space toggles the line that is current after the list's own handling.
  if (ch == ' ') {
    event->accept();
    if (currentRow() >= 0) ToggleCurrent();
  }
  // OnClick fires when the key moved the current row, as a click would.
  if (currentRow() != before) Fire(OnClick);
}

void TrsListBox::keyReleaseEvent(QKeyEvent* event) {
  int key = event->key();
  if (OnKeyUp) {
    const TShiftState shift = ShiftStateOf(event->modifiers());
    RunGuarded([&] { OnKeyUp(this, key, shift); });
    // As with OnKeyDown, a key of 0 swallows the release.
    if (key == 0) {
      event->accept();
      return;
    }
  }
  QListWidget::keyReleaseEvent(event);
}

void TrsListBox::showEvent(QShowEvent* event) {
  QListWidget::showEvent(event);
  Loaded();  // a list made in code, whose maker never ended its loading
}

void TrsListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // The model's width is kept equal to the widget's for its layout and extent.
  model_.SetWidth(width());
  UpdateExtent();
  Invalidate();
}

void TrsListBox::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // The model re-measures its widths with the new font.
    model_.FontChanged();
    UpdateExtent();
    Invalidate();
  }
}

}  // namespace components
