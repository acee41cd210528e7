/*
 * Paints the program's pictures with QPainter at run time: the logo, the start banner and the
 * drill banner, plus the labels that show them. ProgramLogo draws its mark with DrawMark and fits
 * the title and motto with FittingFont. PaintedPicture places a label first and then paints a
 * pixmap at the label's size. MakeLogoPanel builds a fixed white panel whose logo carries the
 * current context's Title(), so it needs a live context.
 */
#include "app/artwork.h"

#include <QBrush>
#include <QColor>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include "app/app_context.h"
#include "platform/gui/text.h"

namespace app {
namespace {

// The dark colour of the mark, the logo title and the banners' gradient ends; the accent colours
// the tick, the filled rings and the question mark.
const QColor kInk(0x1f, 0x3a, 0x68);
const QColor kAccent(0xd9, 0x8c, 0x1f);

// A check mark in a rounded square, the program's mark.
void DrawMark(QPainter& p, const QRectF& box) {
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  // Corners rounded by 18% of the box: a 56-pixel box gets a radius of about 10.
  p.drawRoundedRect(box, box.width() * 0.18, box.height() * 0.18);
  QPen pen(kAccent, box.width() * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The tick's three points, as fractions of the box: for a 56-pixel box at the origin, about
  // (13.4, 30.2), (24.1, 40.3) and (43.7, 16.8).
  const QPolygonF tick({box.topLeft() + QPointF(box.width() * 0.24, box.height() * 0.54),
                        box.topLeft() + QPointF(box.width() * 0.43, box.height() * 0.72),
                        box.topLeft() + QPointF(box.width() * 0.78, box.height() * 0.30)});
  p.drawPolyline(tick);
}

// The sans font of `pixels`, made smaller until `text` fits in `width`.
QFont FittingFont(const QString& text, int pixels, qreal width) {
  QFont font = platform::gui::SansFontPixels(pixels);
  // Shrinks one pixel at a time; at 1 pixel the font is returned even if the text still does not
  // fit.
  while (pixels > 1 && QFontMetricsF(font).horizontalAdvance(text) > width)
    font = platform::gui::SansFontPixels(--pixels);
  return font;
}

}  // namespace

QPixmap ProgramLogo(const QSize& size, const QString& name) {
  QPixmap pixmap(size);
  // A new QPixmap's contents are undefined, so the logo needs this white fill; the banners cover
  // theirs with fillRect instead.
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // For the logo panel's 297 x 80 picture: side 56, mark at (12, 12). The text starts at 80 and is
  // 210.6 wide; the title font starts at 27 pixels and the motto font at 10.
  const qreal side = size.height() * 0.7;
  const QRectF mark(size.height() * 0.15, (size.height() - side) / 2, side, side);
  DrawMark(p, mark);
  const qreal left = mark.right() + size.height() * 0.15;
  const QRectF text(left, 0, size.width() - left - size.height() * 0.08, size.height() * 0.62);
  p.setPen(kInk);
  p.setFont(FittingFont(name, static_cast<int>(size.height() * 0.34), text.width()));
  // The title sits on the bottom of the upper 62%, directly above the motto's area.
  p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, name);
  const QString motto = QStringLiteral("Certification practice exams");
  p.setPen(QColor(0x55, 0x55, 0x55));
  p.setFont(FittingFont(motto, static_cast<int>(size.height() * 0.13), text.width()));
  p.drawText(QRectF(text.left(), size.height() * 0.62, text.width(), size.height() * 0.3),
             Qt::AlignLeft | Qt::AlignTop, motto);
  return pixmap;
}

QPixmap StartBanner(const QSize& size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(0x2b, 0x4f, 0x8a));
  sky.setColorAt(1, kInk);
  p.fillRect(QRect(QPoint(0, 0), size), sky);
  // Rows of answer marks, the study program's theme.
  const qreal cell = size.height() / 6.0;
  for (int row = 0; row < 6; ++row) {
    // Columns continue while one starts inside the width, so the last may be cut off; a height of
    // 120 gives 20-pixel cells with 8-pixel rings inset by 6.
    for (int col = 0; col * cell < size.width(); ++col) {
      const QRectF box(col * cell + cell * 0.3, row * cell + cell * 0.3, cell * 0.4, cell * 0.4);
      // Faint open rings, every fifth one filled in the accent colour. Both branches are
      // brushes: a colour and a brush style have no common type but a colour, and "no brush"
      // would become opaque black.
      p.setPen(QPen(QColor(255, 255, 255, 40), 1));
      // Filled where (row*7 + col*3) is a multiple of 5: row 0 col 0, row 0 col 5, row 1 col 1, so
      // the filled rings run diagonally.
      p.setBrush((row * 7 + col * 3) % 5 == 0 ? QBrush(QColor(0xd9, 0x8c, 0x1f, 120))
                                              : QBrush(Qt::NoBrush));
      p.drawEllipse(box);
    }
  }
  return pixmap;
}

QPixmap DrillBanner(const QSize& size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0, QColor(0x1e, 0x6f, 0x6a));
  sky.setColorAt(1, kInk);
  p.fillRect(QRect(QPoint(0, 0), size), sky);
  // Three cards fanned out around the centre, the front one with a question mark.
  const qreal h = size.height() * 0.62;
  const qreal w = h * 0.72;
  const QPointF centre(size.width() / 2.0, size.height() / 2.0);
  for (int card = 0; card < 3; ++card) {
    // save/restore gives each card a fresh transform instead of adding up the rotations.
    p.save();
    p.translate(centre);
    // Rotations of -24, -12 and 0 degrees about the centre; the unrotated white card is drawn
    // last, so it lies on top.
    p.rotate((card - 2) * 12.0);
    const QRectF face(-w / 2, -h / 2, w, h);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(card == 2 ? QColor(Qt::white) : QColor(0xe8, 0xee, 0xf4));
    p.drawRoundedRect(face, w * 0.08, w * 0.08);
    if (card == 2) {
      p.setPen(kAccent);
      p.setFont(platform::gui::SansFontPixels(static_cast<int>(h * 0.5)));
      p.drawText(face, Qt::AlignCenter, "?");
    }
    p.restore();
  }
  return pixmap;
}

namespace {

// A picture `name` on `parent` at `place`, painted by `paint` at its size.
QLabel* PaintedPicture(QWidget* parent, const char* name, const QRect& place,
                       QPixmap (*paint)(const QSize&)) {
  auto* picture = new QLabel(parent);
  picture->setObjectName(name);
  picture->setGeometry(place);
  // The geometry is set before painting, so the pixmap is painted at the label's final size.
  picture->setPixmap(paint(picture->size()));
  return picture;
}

}  // namespace

QLabel* MakeStartBanner(QWidget* parent, const QRect& place) {
  return PaintedPicture(parent, "BannerImage", place, StartBanner);
}

QLabel* ReplaceWithDrillBanner(QLabel* image) {
  // The old picture is only hidden; it stays a child of its parent beside the new label.
  image->hide();
  return PaintedPicture(image->parentWidget(), "DrillBanner", image->geometry(), DrillBanner);
}

TLogoPanel MakeLogoPanel(QWidget* parent) {
  TLogoPanel p{};
  p.LogoPanel = new QFrame(parent);
  p.LogoPanel->setObjectName("LogoPanel");
  p.LogoPanel->setGeometry(8, 8, 305, 98);
  p.LogoPanel->setAutoFillBackground(true);
  // This white window colour, together with autoFillBackground, gives the panel its white ground
  // behind the logo's margins.
  QPalette white = p.LogoPanel->palette();
  white.setColor(QPalette::Window, Qt::white);
  p.LogoPanel->setPalette(white);
  p.LogoFrame = new QFrame(p.LogoPanel);
  p.LogoFrame->setFrameShape(QFrame::Box);
  p.LogoFrame->setGeometry(0, 0, 305, 98);
  p.LogoImage = new QLabel(p.LogoPanel);
  p.LogoImage->setGeometry(4, 9, 297, 80);
  // Title() is virtual, so each build's context puts its own name in the logo.
  p.LogoImage->setPixmap(ProgramLogo(p.LogoImage->size(), Ctx().Title()));
  return p;
}

}  // namespace app
