/*
 * Keeps the lines of a check list together with a markup end and a one-byte check flag for each
 * line, and works out how each line is styled, laid out and measured. Style and glyph markers are
 * read only from a line's markup part. StripMarkers and VisibleText produce the drawn text, and
 * ClipColumns cuts its columns when AutoClip is on. LayoutRuns expands tabs through NextTabStop,
 * and both MeasureLine (for widths) and LayoutLine (for runs and glyph positions) use it. While
 * loading_ is set, line edits touch neither flags nor extent. Loaded() then applies the tabs,
 * measures, rebuilds the flags and records the design width, in that order.
 */
#include "components/core/rs_list_model.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <utility>

namespace components {

namespace {

constexpr char kColorCodes[] = "0123456789abcdef";
// Paired with kColorCodes by index: the code at position i of kColorCodes selects kColors[i].
constexpr TColor kColors[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Lowers only ASCII A to Z and leaves every other byte as it is, so the ordering does not depend
// on the locale.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Compares bytes as unsigned after lowering, so bytes of 0x80 and above sort after all ASCII.
// "Abc" and "abc" compare equal, and stable sorts keep such lines in their old order.
bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(LowerAscii(x)) < static_cast<unsigned char>(LowerAscii(y));
  });
}

// Lets products such as a tab value times 4 be formed in long long and then pinned. For example,
// 600000000 * 4 = 2400000000 becomes INT_MAX instead of wrapping.
int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Nearest whole number, halves to the even neighbour.
long long RoundHalfEven(double v) {
  // For example, 2.5 floors to 2 with d = 0.5 and 2 is even, so it stays 2, while 3.5 gives 4. For
  // -0.5, floor is -1 and fmod(-1, 2) is -1, so it rounds up to 0. A value of 2.7 has d > 0.5 and
  // gives 3.
  double f = std::floor(v);
  const double d = v - f;
  if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
  return static_cast<long long>(f);
}

}  // namespace

// A linear search over the 16 codes. Uppercase 'A' to 'F' are not colour codes, so "~b" sets a
// colour while "~B" means bold.
std::optional<TColor> StyleCodeColor(char code) {
  for (int i = 0; i < 16; ++i) {
    if (kColorCodes[i] == code) return kColors[i];
  }
  return std::nullopt;
}

TLineStyle ParseLineStyle(std::string_view text, char style_ident) {
  TLineStyle style;
  std::size_t at = 0;
  while (true) {
    // Each pass looks for the next marker at or after `at`. A marker that is the last character
    // has no code and ends the scan.
    const std::size_t mark = text.find(style_ident, at);
    if (mark == std::string_view::npos || mark + 1 >= text.size()) break;
    const char code = text[mark + 1];
    if (code == 'B') {
      style.Bold = true;
    } else if (code == 'I') {
      style.Italic = true;
    } else if (code == 'U') {
      style.Underline = true;
    } else if (code == 'S') {
      style.StrikeOut = true;
    } else if (auto color = StyleCodeColor(code)) {
      style.Color = color;
    } else {
      // The first unknown code stops the whole scan. In "~B~4x~Z~I", bold and colour '4' apply,
      // '~Z' stops the scan, and the italic is never read. "~~B" stops at once because '~' is not
      // a code.
      break;
    }
    // Skips the marker and its code, so a code character is never taken as the next marker.
    at = mark + 2;
  }
  return style;
}

// Position is the marker's byte offset in `text`, which LayoutLine passes as the markup part only.
// Slot is the digit's value via code - '0'.
std::vector<TGlyphMark> ParseGlyphMarks(std::string_view text, char glyph_ident) {
  std::vector<TGlyphMark> marks;
  std::size_t at = 0;
  while (true) {
    const std::size_t mark = text.find(glyph_ident, at);
    if (mark == std::string_view::npos || mark + 1 >= text.size()) break;
    const char code = text[mark + 1];
    if (code < '1' || code > '9') break;
    marks.push_back({code - '0', mark});
    at = mark + 2;
  }
  return marks;
}

// Drops a marker together with whatever character follows it, whether or not that is a valid code.
// So "~Z" vanishes even though ParseLineStyle stops there. In "~^1" the '~' takes the '^' with it
// and "1" remains.
std::string StripMarkers(std::string_view text, char style_ident, char glyph_ident) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == style_ident || text[i] == glyph_ident) && i + 1 < text.size()) {
      ++i;  // the pair goes
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view MarkupPart(std::string_view raw, std::size_t markup_end) {
  // kWholeLine is npos, so the minimum with raw.size() turns it into the whole line.
  return raw.substr(0, std::min(markup_end, raw.size()));
}

std::string VisibleText(std::string_view raw, std::size_t markup_end, char style_ident,
                        char glyph_ident) {
  const std::string_view markup = MarkupPart(raw, markup_end);
  std::string text = StripMarkers(markup, style_ident, glyph_ident);
  // The part after the markup end is appended unstripped, so markers there are drawn as plain
  // characters.
  text.append(raw.substr(markup.size()));
  return text;
}

int TabValue(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '+') {
    ++i;  // from_chars takes '-' but not '+'
    // Only one sign is allowed: "+-5" returns 0, where plain "-5" is handled by from_chars.
    if (i < line.size() && line[i] == '-') return 0;
  }
  int value = 0;
  const char* first = line.data() + i;
  const char* last = line.data() + line.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  // Empty text, non-digits, trailing characters and values outside int all land here as 0.
  if (ec != std::errc() || end != last) return 0;
  return value;
}

// Starts with loading_ true, so nothing is measured and no flags are kept until Loaded().
TrsListModel::TrsListModel(TTextWidthFn text_width) : text_width_(std::move(text_width)) {}

void TrsListModel::SetTextWidth(TTextWidthFn text_width) {
  text_width_ = std::move(text_width);
  FontChanged();
}

void TrsListModel::FontChanged() { RecomputeExtent(); }

void TrsListModel::Loaded() {
  // loading_ must be cleared first because Measuring() and the flag upkeep test it. Tab stops are
  // applied before measuring because the widths depend on tab_positions_.
  loading_ = false;
  ApplyTabStops();
  RecomputeExtent();
  RebuildFlags();
  // SetWidth later scales the tab stops by the ratio of a new width to this recorded one.
  design_width_ = width_;
}

// ---- lines ----

std::string TrsListModel::VisibleLine(int index) const {
  return VisibleText(Line(index), MarkupEnd(index), style_ident_, glyph_ident_);
}

int TrsListModel::AddPosition(std::string_view s) const {
  if (!sorted_) return Count();
  // upper_bound places s after every line that compares equal case-insensitively, so "abc" added
  // to a list holding "ABC" lands after it.
  const auto it =
      std::upper_bound(lines_.begin(), lines_.end(), s,
                       [](std::string_view a, const std::string& b) { return LessNoCase(a, b); });
  return static_cast<int>(it - lines_.begin());
}

int TrsListModel::AddString(std::string s, std::size_t markup_end) {
  const int pos = AddPosition(s);  // before s is moved from
  return InsertString(pos, std::move(s), markup_end);
}

int TrsListModel::InsertString(int pos, std::string s, std::size_t markup_end) {
  // -1 means append. Any other value outside 0 ... Count() is rejected before anything changes.
  if (pos == -1) pos = Count();
  if (pos < 0 || pos > Count()) return -1;
  // Measured before the insert; this only widens widest_line_ and needs just s.
  if (!loading_) GrowExtent(s, markup_end);
  lines_.insert(lines_.begin() + pos, std::move(s));
  markup_ends_.insert(markup_ends_.begin() + pos, markup_end);
  if (!loading_) {
    const unsigned char unchecked = 0;
    // Count() already includes the new line, so flags in step with the lines before the insert
    // number Count() - 1. A rebuild clears every existing check.
    if (FlagCount() != Count() - 1) {
      RebuildFlags();  // out of step with the lines
    } else if (pos < FlagCount()) {
      flags_.Insert(pos, &unchecked);
    } else {
      flags_.Add(&unchecked);
    }
  }
  return pos;
}

bool TrsListModel::DeleteString(int pos) {
  if (pos < 0 || pos >= Count()) return false;
  // The widest line going away shrinks the extent at once; other deletions measure one line.
  const bool was_widest =
      Measuring() && MeasureLine(lines_[pos], markup_ends_[pos]) >= widest_line_;
  lines_.erase(lines_.begin() + pos);
  markup_ends_.erase(markup_ends_.begin() + pos);
  if (!loading_) {
    // FlagCount() == Count() + 1 means the flags matched the lines before the erase, so removing
    // one entry keeps them in step.
    if (pos < FlagCount() && FlagCount() == Count() + 1) {
      flags_.Delete(pos);
    } else {
      RebuildFlags();
    }
  }
  if (was_widest) RecomputeExtent();
  return true;
}

void TrsListModel::ResetContent() {
  lines_.clear();
  markup_ends_.clear();
  // With no lines, a measuring model ends with widest_line_ 0 and extent 0.
  RecomputeExtent();
  if (!loading_) RebuildFlags();
}

void TrsListModel::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  // Every markup end is kWholeLine, so sorting the lines alone cannot separate a line from its
  // markup end.
  markup_ends_.assign(lines_.size(), kWholeLine);
  if (sorted_) {
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const std::string& a, const std::string& b) { return LessNoCase(a, b); });
  }
  RecomputeExtent();
  if (!loading_) RebuildFlags();
}

void TrsListModel::SetSorted(bool value) {
  if (sorted_ == value) return;
  sorted_ = value;
  // Switching sorting off keeps the current order.
  if (!sorted_) return;
  // Each line keeps its markup end through the sort.
  std::vector<std::size_t> order(lines_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts a permutation of indices rather than the lines, so markup_ends_ can be carried along.
  // Stability keeps lines that are equal ignoring case in their previous order.
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return LessNoCase(lines_[a], lines_[b]);
  });
  std::vector<std::string> lines;
  std::vector<std::size_t> ends;
  lines.reserve(order.size());
  ends.reserve(order.size());
  for (const std::size_t i : order) {
    // Moves each string out of lines_, which is replaced wholesale just below, so the moved-from
    // strings are never read.
    lines.push_back(std::move(lines_[i]));
    ends.push_back(markup_ends_[i]);
  }
  lines_ = std::move(lines);
  markup_ends_ = std::move(ends);
  RecomputeExtent();
  if (!loading_) RebuildFlags();
}

// ---- check flags ----

bool TrsListModel::GetChecked(int index) const {
  if (index < 0 || index >= FlagCount()) return false;
  // A flag is the byte at ItemPtr(index); any nonzero value counts as checked.
  return *static_cast<const unsigned char*>(flags_.ItemPtr(index)) != 0;
}

void TrsListModel::SetChecked(int index, bool value) {
  if (index < 0 || index >= FlagCount()) return;
  *static_cast<unsigned char*>(flags_.ItemPtr(index)) = value ? 1 : 0;
}

void TrsListModel::CheckAll() {
  for (int i = 0; i < FlagCount(); ++i) SetChecked(i, true);
}

void TrsListModel::UncheckAll() {
  for (int i = 0; i < FlagCount(); ++i) SetChecked(i, false);
}

bool TrsListModel::ToggleLine(int index) {
  if (index < 0 || index >= Count()) return false;
  // A rebuild clears every flag, both when the flags are short of this index and in single-check
  // mode, where it leaves no other line checked. The flag is then flipped.
  if (index >= FlagCount() || !multi_check_) RebuildFlags();
  auto* flag = static_cast<unsigned char*>(flags_.ItemPtr(index));
  *flag = *flag ? 0 : 1;
  return true;
}

void TrsListModel::RebuildFlags() {
  // Drops every check, then adds one zero byte per line, so FlagCount() equals Count() afterwards.
  flags_.Clear();
  const unsigned char unchecked = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) flags_.Add(&unchecked);
}

// ---- properties ----

namespace {

// Gives `property` the value `value`; true when that is a change.
template <typename T>
bool Update(T& property, T value) {
  if (property == value) return false;
  property = value;
  return true;
}

}  // namespace

// Each of these setters re-measures only when Update reports a real change, so setting the same
// value again costs nothing.
void TrsListModel::SetListStyle(TListStyle value) {
  if (Update(list_style_, value)) RecomputeExtent();
}

void TrsListModel::SetCheck3D(bool value) {
  if (Update(check_3d_, value)) RecomputeExtent();
}

void TrsListModel::SetCheckMargin(int value) {
  if (Update(check_margin_, value)) RecomputeExtent();
}

void TrsListModel::SetAutoClip(bool value) {
  if (Update(auto_clip_, value)) RecomputeExtent();
}

// Turning this off makes Measuring() false, so the recount sets the extent to 0.
void TrsListModel::SetHorzScrollBar(bool value) {
  if (Update(horz_scroll_bar_, value)) RecomputeExtent();
}

void TrsListModel::SetTabStops(bool value) {
  if (Update(tab_stops_, value)) RecomputeExtent();
}

// Changing either identifier changes which characters are stripped, so every line's width can
// change.
void TrsListModel::SetGlyphIdent(char value) {
  if (Update(glyph_ident_, value)) RecomputeExtent();
}

void TrsListModel::SetStyleIdent(char value) {
  if (Update(style_ident_, value)) RecomputeExtent();
}

// ---- tabs ----

void TrsListModel::SetTabList(std::vector<std::string> lines) {
  tab_list_ = std::move(lines);
  ApplyTabStops();
  RecomputeExtent();  // every width depends on the tab stops
}

void TrsListModel::ApplyTabStops() {
  // Only the first kMaxTabs lines become stops. Each value is widened before the multiply by 4 so
  // that ClampToInt can catch overflow; "30" gives a stop at 120.
  const std::size_t count = std::min<std::size_t>(tab_list_.size(), kMaxTabs);
  tab_positions_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    tab_positions_.push_back(ClampToInt(static_cast<long long>(TabValue(tab_list_[i])) * 4));
  }
}

std::vector<int> TrsListModel::SeparatorPositions() const {
  // Unlike tab_positions_, this covers every TabList line, not just the first kMaxTabs.
  std::vector<int> positions;
  positions.reserve(tab_list_.size());
  for (const std::string& line : tab_list_) {
    positions.push_back(ClampToInt(static_cast<long long>(TabValue(line)) * 4));
  }
  return positions;
}

// ---- size and extent ----

void TrsListModel::SetWidth(int width) {
  width_ = width;
  // Scales only after loading, with both widths positive and actually different. For example,
  // design width 200 and new width 300 give a ratio of 1.5. "25" becomes 37.5, which rounds to 38,
  // and "15" becomes 22.5, which rounds to 22.
  if (autosize_tabs_ && !loading_ && design_width_ >= 1 && width >= 1 && width != design_width_) {
    const double ratio = static_cast<double>(width) / design_width_;
    for (std::size_t i = 0; i < tab_positions_.size(); ++i) {
      const long long scaled = RoundHalfEven(TabValue(tab_list_[i]) * ratio);
      // Rewrites the TabList text itself, so SeparatorPositions follows for those lines. Only the
      // first tab_positions_.size() lines are rescaled.
      tab_list_[i] = std::to_string(ClampToInt(scaled));
    }
    ApplyTabStops();
    // The next resize scales relative to this width, not the one recorded at Loaded().
    design_width_ = width;
    RecomputeExtent();
  } else {
    DecideScrollBar();
  }
}

void TrsListModel::RecomputeExtent() {
  // When not measuring, widest_line_ keeps its last value and only the extent is zeroed.
  if (!Measuring()) {
    horz_extent_ = 0;
    return;
  }
  widest_line_ = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    widest_line_ = std::max(widest_line_, MeasureLine(lines_[i], markup_ends_[i]));
  }
  DecideScrollBar();
}

void TrsListModel::GrowExtent(std::string_view raw, std::size_t markup_end) {
  // Only ever widens the extent; narrowing happens through RecomputeExtent.
  if (!Measuring()) return;
  widest_line_ = std::max(widest_line_, MeasureLine(raw, markup_end));
  DecideScrollBar();
}

void TrsListModel::DecideScrollBar() {
  if (!Measuring()) {
    horz_extent_ = 0;
    return;
  }
  const long long needed = static_cast<long long>(widest_line_) + TextOffset();
  horz_extent_ = needed <= width_ ? 0 : ClampToInt(needed);
}

// ---- drawing ----

int TrsListModel::TextWidth(std::string_view text, const TLineStyle& style) const {
  // Empty text and a missing function both give 0 without calling out.
  if (text.empty() || !text_width_) return 0;
  return text_width_(text, style);
}

// Tabs follow the platform's tabbed-text rules: one tab position means a stop at every
// multiple of it; several mean the next position right of x, and past the last one (or with
// none) a stop every 8 widths of "x".
int TrsListModel::NextTabStop(int x, std::size_t& next) const {
  // `next` is the index of the next candidate stop. It is carried across calls within one line, so
  // several stops are used left to right and never revisited.
  const std::vector<int>& stops = tab_positions_;
  if (stops.size() >= 2) {
    while (next < stops.size() && stops[next] <= x) ++next;
    if (next < stops.size()) return stops[next++];
  }
  int interval = stops.size() == 1 ? stops[0] : 0;
  // With two or more stops and x past all of them, interval is 0 here too, so the spacing falls
  // back to 8 widths of "x".
  if (interval < 1) interval = 8 * TextWidth("x", TLineStyle{});
  // A font whose "x" measures 0 gives no stop, and the tab takes no room.
  if (interval < 1) return x;
  // A floor division that also works for negative x. With interval 120, x = 130 gives 240, x = 120
  // gives 240 (strictly to the right), and x = -5 gives 0.
  const long long q = x >= 0 ? x / interval : -((-static_cast<long long>(x) - 1) / interval) - 1;
  return ClampToInt((q + 1) * interval);
}

int TrsListModel::LayoutRuns(std::string_view text, int x, const TLineStyle& style,
                             std::vector<TTextRun>* runs) const {
  std::size_t next = 0;
  std::size_t start = 0;
  while (true) {
    // Consecutive tabs make empty pieces. These give no run, but x still jumps to the next stop.
    const std::size_t tab = text.find('\t', start);
    const std::string_view piece =
        text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (!piece.empty()) {
      if (runs) runs->push_back({x, std::string(piece)});
      // Runs for drawing need no width of the last piece: it only moves x past the line's end
      // (measuring a long piece costs as much as drawing all of it).
      if (runs && tab == std::string_view::npos) break;
      // For example, with one stop at 120 and "ab\tc", "ab" is measured from 0, the tab moves x to
      // 120, and "c" starts its run there.
      x = ClampToInt(static_cast<long long>(x) + TextWidth(piece, style));
    }
    if (tab == std::string_view::npos) break;
    x = NextTabStop(x, next);
    start = tab + 1;
  }
  return x;
}

int TrsListModel::MeasureLine(std::string_view raw, std::size_t markup_end) const {
  // The style comes from the markup part only. The text is clipped before layout so that the
  // measured width matches what LayoutLine draws.
  const TLineStyle style = ParseLineStyle(MarkupPart(raw, markup_end), style_ident_);
  std::string text = VisibleText(raw, markup_end, style_ident_, glyph_ident_);
  if (auto_clip_) text = ClipColumns(text, style);
  return LayoutRuns(text, 0, style, nullptr);
}

std::string TrsListModel::ClipColumns(std::string_view text, const TLineStyle& style) const {
  std::string out;
  // n is the index of the column being cut, which selects its room in ClipColumn.
  std::size_t start = 0;
  std::size_t n = 0;
  while (true) {
    const std::size_t tab = text.find('\t', start);
    // A tab that is the text's last character does not end a column.
    if (tab == std::string_view::npos || tab + 1 == text.size()) break;
    std::string column(text.substr(start, tab - start));
    ClipColumn(column, n, style);
    out += column;
    out += '\t';
    start = tab + 1;
    ++n;
  }
  // The last column, or a text whose only tab is at its end, is appended whole.
  out.append(text.substr(start));
  return out;
}

// Cuts column n so that it ends clear of the next tab stop. Columns past the tab positions
// have no room to keep to and stay whole.
void TrsListModel::ClipColumn(std::string& column, std::size_t n, const TLineStyle& style) const {
  if (n >= tab_positions_.size()) return;
  // Column 0 starts at TextOffset() but its room is measured from the line edge, so the check
  // margin counts against it.
  const int margin = n == 0 && list_style_ == lsCheckbox ? check_margin_ : 0;
  const long long room = n == 0 ? tab_positions_[0]
                                : static_cast<long long>(tab_positions_[n]) - tab_positions_[n - 1];
  long long needed = static_cast<long long>(TextWidth(column, style)) + margin;
  // Strictly greater: a column that exactly fills its room is still cut.
  if (room > needed) return;
  const int x_width = TextWidth("X", style);
  if (x_width >= 1) {
    // Estimates how many "X" widths are too many and cuts one more character. For room 100, need
    // 130 and an "X" 7 wide, k = (30 + 6) / 7 = 5, so 6 characters go, or the whole column if it
    // is shorter.
    const long long k = (needed - room + x_width - 1) / x_width;
    const std::size_t cut =
        static_cast<std::size_t>(std::min<long long>(k + 1, static_cast<long long>(column.size())));
    column.erase(column.size() - cut);
    return;
  }
  // A font whose "X" has no width gives no character count: cut one character at a time.
  while (!column.empty() && room <= needed) {
    column.pop_back();
    needed = static_cast<long long>(TextWidth(column, style)) + margin;
  }
}

TrsListModel::TLineLayout TrsListModel::LayoutLine(std::string_view raw, int text_x,
                                                   std::size_t markup_end) const {
  // Glyph marker positions refer to this markup part, since ParseGlyphMarks is given only it.
  const std::string_view markup = MarkupPart(raw, markup_end);
  TLineLayout layout;
  layout.Style = ParseLineStyle(markup, style_ident_);
  std::string text = VisibleText(raw, markup_end, style_ident_, glyph_ident_);
  if (auto_clip_) text = ClipColumns(text, layout.Style);
  // The runs use the clipped text, but glyph positions below are measured on the unclipped markup
  // text before each marker.
  LayoutRuns(text, text_x, layout.Style, &layout.Runs);
  // A glyph stands where the text before its marker ends, measured in the list's plain font;
  // it takes no room of its own and covers the text at that place.
  for (const TGlyphMark& mark : ParseGlyphMarks(markup, glyph_ident_)) {
    const std::string before =
        StripMarkers(markup.substr(0, mark.Position), style_ident_, glyph_ident_);
    // Measured in the default style from text_x, with tabs expanded; the returned x is where that
    // preceding text ends.
    layout.Glyphs.push_back({mark.Slot, LayoutRuns(before, text_x, TLineStyle{}, nullptr)});
  }
  return layout;
}

int TrsListModel::HeaderSectionAt(int x) const {
  // Zero positions are skipped. For positions [120, 0, 300], x = 50 gives 1, x = 150 gives 3, and
  // x = 400 gives 4.
  const std::vector<int> positions = SeparatorPositions();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] != 0 && positions[i] > x) return static_cast<int>(i) + 1;
  }
  return static_cast<int>(positions.size()) + 1;
}

}  // namespace components
