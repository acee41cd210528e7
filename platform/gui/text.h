// Where text, colours and fonts reach Qt: the one pair of ANSI <-> QString helpers, colours
// given as $BBGGRR values, and the fonts of the windows.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string>

class QPlainTextEdit;
class QTextDocument;
class QTextEdit;

namespace platform::gui {

// ANSI is the process's ANSI code page (platform::AnsiCodePage: 1252, or 1251 for a Russian
// user), the same one the engine and the class layer convert with.

// Converts ANSI bytes to text. Every byte maps to one character; the bytes that the code page
// leaves undefined map to the control character of the same number, as the system does.
QString AnsiToQString(const std::string& ansi);
// Converts text to ANSI bytes. A character the code page cannot hold becomes '?' (a surrogate
// pair counts as one character).
std::string QStringToAnsi(const QString& text);

// Data text (a test name, an objective, a file name) as the caption of a control that takes
// "&" as an accelerator marker (a button, a check box, a group box): each "&" doubled, so that
// it shows as itself.
QString DataCaption(const QString& text);

// Qt lays out a run of text without a line-break opportunity in time that grows with the square
// of its length: every line it wraps into searches the rest of the run for a break. A run longer
// than this is wrapped anywhere instead.
inline constexpr qsizetype kLongUnbrokenRun = 2000;
// True when `text` holds a run of more than kLongUnbrokenRun characters without a line-break
// opportunity (as Unicode's line breaking finds them, which the layout follows).
bool HasLongUnbrokenRun(const QString& text);
// Keeps the layout of `document` in time proportional to its text, whatever text it gets (set,
// inserted, typed or pasted): while it holds a long unbroken run, its word-wrapping mode
// (WordWrap or WrapAtWordBoundaryOrAnywhere) becomes WrapAnywhere, and its own mode comes back
// once its whole text is replaced by one without such a run. Only the layout changes: the
// text, and whatever copies, prints or saves it, stays as stored. Every text control that
// shows text from a test folder, and the printed document, is watched through this.
void WrapLongRunsAnywhere(QTextDocument* document);

// Sets `text` as the plain text of `edit` (whose vertical scroll bar shows as needed) and lays a
// long text out once. Left to itself the edit empties its document (and hides its bar), lays the
// new text out at its full width, finds it needs the bar, and lays it out again at the narrower
// width. A text longer than kLongUnbrokenRun is set with the bar kept shown, and the bar's own
// policy comes back afterwards, hiding the bar should the text not need it after all. What the
// edit shows in the end is the same.
void SetPlainTextLaidOutOnce(QTextEdit* edit, const QString& text);
void SetPlainTextLaidOutOnce(QPlainTextEdit* edit, const QString& text);

// The part of `text` that one line `width` pixels wide can show in `font` from its left end: the
// text itself when it fits, else a prefix that is at least `width` wide. For drawing a text of
// any length in a row or caption that shows one line, left-aligned: what lies past the prefix
// would be drawn outside the width, and drawing it all would shape the whole text. The text
// itself (for matching, saving and printing) stays as it is. Costs time in proportion to the
// part returned.
QString ShownPart(const QString& text, const QFont& font, int width);

// A colour value as the windows give it: $00BBGGRR is blue, green and red; $80000000 + n is
// system colour n (0..24, the classic light-grey scheme, fixed so windows look the same on
// every desktop); any other value (none, default) gives an invalid QColor.
QColor ColorFromBgr(uint32_t value);

// The pixel size of a font given in points on a 96 dpi screen: round(points * 96 / 72).
int PointsToPixels(int points);
// DejaVu Sans Condensed, the face for the sans-serif fonts of the windows, sized in pixels:
// its widths let the windows' captions fit the controls they were sized for, and it covers
// Latin-1 and Cyrillic.
QFont SansFont(int points);
QFont SansFontPixels(int pixels);
// DejaVu Sans Mono, the face for Courier New, sized in pixels.
QFont MonoFont(int points);
QFont MonoFontPixels(int pixels);

}  // namespace platform::gui
