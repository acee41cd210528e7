#include "platform/gui/text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/core/code_pages.h"

namespace platform::gui {
namespace {

// The classic light-grey scheme for system colours 0..24, as $BBGGRR.
constexpr std::array<uint32_t, 25> kSystemColors = {
    0xC0C0C0,  // scroll bar
    0x808000,  // desktop
    0x800000,  // active caption
    0x808080,  // inactive caption
    0xC0C0C0,  // menu
    0xFFFFFF,  // window
    0x000000,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0xFFFFFF,  // caption text
    0xC0C0C0,  // active border
    0xC0C0C0,  // inactive border
    0x808080,  // application work space
    0x800000,  // highlight
    0xFFFFFF,  // highlight text
    0xC0C0C0,  // button face
    0x808080,  // button shadow
    0x808080,  // grey text
    0x000000,  // button text
    0xC0C0C0,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x000000,  // 3D dark shadow
    0xC0C0C0,  // 3D light
    0x000000,  // info text
    0xE1FFFF,  // info background
};

QFont MakeFont(const char* family, QFont::StyleHint hint, int pixels) {
  QFont font(QString::fromLatin1(family));
  font.setStyleHint(hint);
  font.setPixelSize(pixels > 0 ? pixels : 1);
  return font;
}

// The document property that holds the wrap mode a long run replaced, and the one that marks
// a watched document.
constexpr char kReplacedWrapMode[] = "pxReplacedWrapMode";
constexpr char kWatchedForRuns[] = "pxWatchedForRuns";

// Puts `document` in WrapAnywhere (keeping its own mode to come back to), or back in its own
// mode. A mode that is not a word-wrapping one is left alone, and so is a mode set by the
// control since the switch.
void WrapAnywhere(QTextDocument* document, bool anywhere) {
  QTextOption option = document->defaultTextOption();
  const QVariant replaced = document->property(kReplacedWrapMode);
  if (anywhere == replaced.isValid()) return;
  if (anywhere) {
    const QTextOption::WrapMode mode = option.wrapMode();
    if (mode != QTextOption::WordWrap && mode != QTextOption::WrapAtWordBoundaryOrAnywhere) return;
    document->setProperty(kReplacedWrapMode, static_cast<int>(mode));
    option.setWrapMode(QTextOption::WrapAnywhere);
  } else {
    document->setProperty(kReplacedWrapMode, QVariant());
    if (option.wrapMode() != QTextOption::WrapAnywhere) return;
    option.setWrapMode(static_cast<QTextOption::WrapMode>(replaced.toInt()));
  }
  document->setDefaultTextOption(option);
}

// Follows a change of `document`'s text (from `from`, `added` characters now there). Runs
// inside the document's change signal, before the change is laid out. A plain-text edit lays a
// text set whole (setPlainText) out before that signal, in the mode the document has then; but
// the document is emptied first, which is signalled: an emptied document waits in WrapAnywhere,
// and the text that fills it decides.
void FollowRuns(QTextDocument* document, int from, int added) {
  const int length = document->characterCount() - 1;  // without the closing separator
  if (length == 0) {
    WrapAnywhere(document, true);
    return;
  }
  const int end = from + added;
  for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= end;
       block = block.next()) {
    // A block's length counts its separator; a block no longer than a run holds none too long.
    if (block.length() > kLongUnbrokenRun + 1 && HasLongUnbrokenRun(block.text())) {
      WrapAnywhere(document, true);
      return;
    }
  }
  // Runs removed by a partial edit keep the wrapping until the whole text is replaced: finding
  // out would mean scanning the whole text at every keystroke.
  if (from == 0 && added >= length) WrapAnywhere(document, false);
}

// Runs `set` with the vertical scroll bar of `area` kept shown when `text` is long.
template <typename Set>
void WithBarKeptFor(QAbstractScrollArea* area, const QString& text, Set set) {
  const Qt::ScrollBarPolicy policy = area->verticalScrollBarPolicy();
  if (text.size() <= kLongUnbrokenRun || policy != Qt::ScrollBarAsNeeded) {
    set();
    return;
  }
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  set();
  area->setVerticalScrollBarPolicy(policy);
}

}  // namespace

void SetPlainTextLaidOutOnce(QTextEdit* edit, const QString& text) {
  WithBarKeptFor(edit, text, [&] { edit->setPlainText(text); });
}

void SetPlainTextLaidOutOnce(QPlainTextEdit* edit, const QString& text) {
  WithBarKeptFor(edit, text, [&] { edit->setPlainText(text); });
}

QString ShownPart(const QString& text, const QFont& font, int width) {
  // Every character that shows is at least a pixel wide in the fonts of the windows, so a
  // prefix of 2 * width + 64 characters mostly fills the width already; characters of no width
  // (controls, soft hyphens) are made up for by doubling the prefix until it is wide enough.
  const qsizetype start = 2 * static_cast<qsizetype>(std::max(width, 0)) + 64;
  if (text.size() <= start) return text;
  const QFontMetrics metrics(font);
  for (qsizetype n = start; n < text.size(); n *= 2) {
    // A cut between the halves of a surrogate pair keeps the pair whole.
    if (text[n - 1].isHighSurrogate()) ++n;
    QString prefix = text.first(n);
    if (metrics.horizontalAdvance(prefix) >= width) return prefix;
  }
  return text;
}

bool HasLongUnbrokenRun(const QString& text) {
  if (text.size() <= kLongUnbrokenRun) return false;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  qsizetype last = 0;
  for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
    if (at - last > kLongUnbrokenRun) return true;
    last = at;
  }
  return text.size() - last > kLongUnbrokenRun;
}

void WrapLongRunsAnywhere(QTextDocument* document) {
  if (document->property(kWatchedForRuns).toBool()) return;
  document->setProperty(kWatchedForRuns, true);
  // A document signals its changes only once it has a layout; a control's has one already.
  document->documentLayout();
  QObject::connect(document, &QTextDocument::contentsChange, document,
                   [document](int from, int, int added) { FollowRuns(document, from, added); });
  FollowRuns(document, 0, document->characterCount() - 1);
}

QString AnsiToQString(const std::string& ansi) {
  const platform::CodePage page = platform::AnsiCodePage();
  QString text(static_cast<qsizetype>(ansi.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (char ch : ansi) {
    const auto b = static_cast<unsigned char>(ch);
    *out++ = QChar(b < 0x80 ? char16_t{b} : platform::CodePageChar(page, b));
  }
  return text;
}

std::string QStringToAnsi(const QString& text) {
  const platform::CodePage page = platform::AnsiCodePage();
  std::string ansi;
  ansi.reserve(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    char16_t c = text[i].unicode();
    if (c < 0x80) {
      ansi.push_back(static_cast<char>(c));
      continue;
    }
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
      ansi.push_back('?');
      continue;
    }
    std::optional<unsigned char> b = platform::CodePageByte(page, c);
    ansi.push_back(b ? static_cast<char>(*b) : '?');
  }
  return ansi;
}

QString DataCaption(const QString& text) {
  QString caption = text;
  return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QColor ColorFromBgr(uint32_t value) {
  if ((value & 0xFF000000u) == 0x80000000u) {
    uint32_t index = value & 0x00FFFFFFu;
    if (index >= kSystemColors.size()) return QColor();
    value = kSystemColors[index];
  } else if ((value & 0xFF000000u) != 0) {
    return QColor();
  }
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

int PointsToPixels(int points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }

QFont SansFont(int points) { return SansFontPixels(PointsToPixels(points)); }
QFont SansFontPixels(int pixels) {
  return MakeFont("DejaVu Sans Condensed", QFont::SansSerif, pixels);
}
QFont MonoFont(int points) { return MonoFontPixels(PointsToPixels(points)); }
QFont MonoFontPixels(int pixels) {
  QFont font = MakeFont("DejaVu Sans Mono", QFont::TypeWriter, pixels);
  font.setFixedPitch(true);
  return font;
}

}  // namespace platform::gui
