/*
 * Implements the component layer's shared runtime: an owner tree of components that frees its
 * children and passes the loading state down, message texts looked up by number in a built-in
 * table and then formatted, thrown or shown in a dialog, a session that keeps a list of data
 * sources, and the translation of the user's locale into date, time and number settings.
 * InitClassLayer ties these together on its first call. It reads the locale texts and applies them
 * to the platform locale, loads the logical words, passes separators and the date mode to the
 * engine, creates the global session and registers an exit procedure that frees it.
 * ResetClassLayer undoes that state, so a later InitClassLayer runs the whole setup again.
 */
#include "components/core/wen_common.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "components/core/wen_dataset.h"
#include "engine/dates.h"
#include "engine/utils.h"
#include "platform/core/code_pages.h"
#include "platform/core/halt.h"
#include "platform/core/locale_settings.h"

namespace components {

// ---- TComponent --------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  // A child registers itself with its owner here, which lets the owner's destructor free it and
  // lets BeginLoading and Loaded reach it.
  if (owner_ != nullptr) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  MarkDestroying();
  // Owned components go newest first; each one takes itself off the list as it goes.
  while (!components_.empty()) delete components_.back();
  // Each child's destructor reaches this line and takes itself off its owner's list, which is what
  // ends the owner's delete loop above.
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& new_name) { name_ = new_name; }

void TComponent::Loaded() {
  // Clears only the loading bit and keeps any other state bits.
  state_ &= static_cast<uint8_t>(~csLoading);
  // Copy: a component's Loaded may create or free components of its own.
  std::vector<TComponent*> children = components_;
  for (TComponent* child : children) {
    // The search runs before the child is touched, so a child freed by an earlier sibling's Loaded
    // is skipped. A child that is no longer loading is not loaded twice.
    if (std::find(components_.begin(), components_.end(), child) != components_.end() &&
        child->Loading()) {
      child->Loaded();
    }
  }
}

void TComponent::BeginLoading() {
  // Sets the loading bit on the whole subtree, depth first; Loaded clears it again from the top.
  state_ |= csLoading;
  for (TComponent* child : components_) child->BeginLoading();
}

// Appends without a duplicate check; the constructor is the only caller shown.
void TComponent::InsertComponent(TComponent* child) { components_.push_back(child); }

// Removes the first match only; a child that is not in the list is ignored.
void TComponent::RemoveComponent(TComponent* child) {
  auto it = std::find(components_.begin(), components_.end(), child);
  if (it != components_.end()) components_.erase(it);
}

// ---- Message texts -----------------------------------------------------------------------

namespace {

// One row of the string table: the message number and its text, which may hold %s or %d
// placeholders for FormatMsg.
struct TMsgEntry {
  int id;
  const char* text;
};

// The library's string table.
constexpr TMsgEntry kStringTable[] = {
    {57347, "Field '%s' is not of the expected type"},
    {57348, "Field '%s' not found"},
    {57349, "Field name missing"},
    {57350, "Duplicate field name '%s'"},
    {57351, "Invalid field name '%s'"},
    {57352, "Invalid field type '%s' for '%s'"},
    {57353, "Memo field '%s' is too long to be edited"},
    {57354, "Dataset not in edit or insert mode"},
    {57355, "Cannot perform this operation on a closed dataset"},
    {57356, "Cannot modify a read-only dataset"},
    {57364, "Database is not open"},
    {57365, "Field '%s' not in '%s'"},
    {57366, "'%s()' expects field '%s' to be of type:\r\n'%s'.'%s' actually is: '%s'"},
    {57371,
     "Data for '%s' is invalid, there may be problems at runtime.\r\nPlease check if the data "
     "matches the mask you have specified."},
    {57601, "Could not create '%s'"},
    {57602, "This field cannot be left empty!"},
    {57603,
     "The first 10 characters of Name property\r\nmust be unique, since this part\r\nof the name "
     "is used as an ALIAS."},
    {57604, "DbfFieldList is Nil trying to create a database"},
    {57605, "FieldList.Count is <= 0 trying to create a database"},
    {57606, "Cannot open:\r\n'%s'\r\nError no: '%s'\r\n'%s'"},
    {57608, "Could not open the database and get field info:\r\n'%s'"},
    {57619, "Invalid Date '%s' specified (Field: %s)"},
    {57620, "Lock failed [%s]"},
    {57857, "true"},
    {57858, "false"},
    {57859, "yes"},
    {57860, "no"},
    {57862, "Restore Record ?"},
    {57863, "Delete Record ?"},
    {57864, "Go to first record"},
    {57865, "Go to prior record"},
    {57866, "Go to next record"},
    {57867, "Go to last record"},
    {57868, "Insert a record"},
    {57869, "Delete/Restore record"},
    {57870, "Edit record"},
    {57871, "Save changes"},
    {57872, "Cancel edit"},
    {57873, "Refresh record"},
    {57874, "Invalid input value. Use Escape key to abandon changes"},
};

// Mode 2 sends messages to a dialog through ShowText; any other nonzero mode set through
// MessageMode suppresses them.
uint8_t g_message_mode = 2;

}  // namespace

// Walks the format once and replaces each %s or %d with the next argument's Text, in order; %%
// gives one percent sign. A placeholder with no argument left produces nothing, and surplus
// arguments are ignored. Any other character after % is kept together with its percent sign, and a
// trailing lone % is copied. Example: "Field '%s' not in '%s'" with A and B gives "Field 'A' not
// in 'B'".
std::string FormatMsg(std::string_view fmt, TFmtArgs args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      out += fmt[i];
      continue;
    }
    const char spec = fmt[i + 1];
    if (spec == '%') {
      out += '%';
      ++i;
    } else if (spec == 's' || spec == 'd') {
      if (next != args.end()) out += (next++)->Text();
      ++i;
    } else {
      out += fmt[i];
    }
  }
  return out;
}

// Linear search of the table; an unknown number yields an empty text rather than an error.
std::string LoadMsg(int id) {
  for (const TMsgEntry& e : kStringTable) {
    if (e.id == id) return e.text;
  }
  return std::string();
}

std::string FmtLoadMsg(int id, TFmtArgs args) { return FormatMsg(LoadMsg(id), args); }

// Throws with the table text, which is empty for an unknown number.
void RaiseMsg(int id) { throw EWendalError(LoadMsg(id)); }

void RaiseMsgFmt(int id, TFmtArgs args) { throw EWendalError(FmtLoadMsg(id, args)); }

// Returns the previous mode; passing 0 only queries it and changes nothing.
uint8_t MessageMode(uint8_t new_mode) {
  const uint8_t old = g_message_mode;
  if (new_mode != 0) g_message_mode = new_mode;
  return old;
}

namespace {
void ShowText(const std::string& text) {
  // In any mode but 2 the text is dropped without a dialog.
  if (g_message_mode != 2) return;
  platform::ShowMessage(text, std::string(), platform::kIconNone, platform::kButtonsOk);
}
}  // namespace

void ShowMsg(int id) { ShowText(LoadMsg(id)); }

void ShowMsgFmt(int id, TFmtArgs args) { ShowText(FmtLoadMsg(id, args)); }

// Both return the previous value of engine::AbortOnError, which a caller can pass back to restore
// it.
bool SuspendHalt() {
  const bool old = engine::AbortOnError;
  engine::AbortOnError = false;
  return old;
}

bool ResumeHalt() {
  const bool old = engine::AbortOnError;
  engine::AbortOnError = true;
  return old;
}

std::string AllTrimStr(const std::string& s) { return engine::AllTrim(s); }

// Lowers only ASCII A to Z, whatever the locale; other bytes, including non-ASCII letters, pass
// through unchanged.
std::string LowerStr(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// These are the defaults until LoadLogicalTexts replaces them from the string table in
// InitClassLayer or ResetClassLayer.
std::string TrueText = "true";
std::string FalseText = "false";
std::string YesText = "yes";
std::string NoText = "no";

// ---- TWenSession -------------------------------------------------------------------------

void TWenSession::AddDataSource(TWenDataSource* data_source) {
  // Null is ignored, and a data source already listed is not added twice.
  if (data_source == nullptr) return;
  if (std::find(data_sources_.begin(), data_sources_.end(), data_source) == data_sources_.end())
    data_sources_.push_back(data_source);
}

void TWenSession::RemoveDataSource(TWenDataSource* data_source) {
  auto it = std::find(data_sources_.begin(), data_sources_.end(), data_source);
  if (it != data_sources_.end()) data_sources_.erase(it);
}

// Compares only the first 10 characters of each name, with both sides passed through
// engine::UpperCopy. It skips `except`, so a data source can look for a clash with any other, and
// returns the first match in insertion order or null. Example: CustomersMain and CustomersMore
// share the first 10 characters CustomersM, so they match.
TWenDataSource* TWenSession::FindByName10(const std::string& name,
                                          const TWenDataSource* except) const {
  const std::string key = engine::UpperCopy(name.substr(0, 10));
  for (TWenDataSource* ds : data_sources_) {
    if (ds == except) continue;
    if (engine::UpperCopy(ds->GetName().substr(0, 10)) == key) return ds;
  }
  return nullptr;
}

TWenSession* WenSession = nullptr;

// ---- Start settings ----------------------------------------------------------------------

namespace {

// Counts InitClassLayer calls; only the first call does the setup, and ResetClassLayer sets the
// count back to 0.
int g_init_count = 0;
// Handle of the registered exit procedure; -1 while none is registered.
int g_exit_proc = -1;

platform::CodePage AnsiPage() { return platform::AnsiCodePage(); }

// Ignores '-', '_' and letter case, so utf-8, UTF8 and utf_8 all match.
bool IsUtf8Codeset(std::string_view codeset) {
  std::string c;
  for (char ch : codeset) {
    if (ch != '-' && ch != '_') c += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  }
  return c == "UTF8";
}

// Uses the same normalization, so ISO-8859-1 and latin1 both match.
bool IsLatin1Codeset(std::string_view codeset) {
  std::string c;
  for (char ch : codeset) {
    if (ch != '-' && ch != '_') c += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  }
  return c == "ISO88591" || c == "LATIN1";
}

// The characters of a text in the given codeset; nullopt when it cannot be decoded. UTF-8 and
// Latin-1 are decoded; in any other codeset only ASCII is accepted.
std::optional<std::u32string> DecodeText(std::string_view text, std::string_view codeset) {
  std::u32string out;
  if (IsUtf8Codeset(codeset)) {
    for (size_t i = 0; i < text.size();) {
      const auto b = static_cast<unsigned char>(text[i]);
      int extra = 0;
      char32_t c = 0;
      // The lead byte sets how many continuation bytes follow and keeps its payload bits. A lead
      // byte in 0x80 to 0xBF, or 0xF8 and above, makes the whole text undecodable.
      if (b < 0x80) {
        c = b;
      } else if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F;
      } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F;
      } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07;
      } else {
        return std::nullopt;
      }
      // A sequence cut off by the end of the text fails. Example: a lead byte needing 2 more at i
      // = size - 2 gives i + 2 >= size.
      if (i + extra >= text.size() && extra > 0) return std::nullopt;
      for (int k = 1; k <= extra; ++k) {
        const auto cb = static_cast<unsigned char>(text[i + k]);
        if ((cb & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds 6 bits. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (cb & 0x3F);
      }
      out += c;
      i += 1 + extra;
    }
    return out;
  }
  const bool latin1 = IsLatin1Codeset(codeset);
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // Outside Latin-1, any byte of 0x80 or above fails the whole text; in Latin-1 each byte
    // becomes the code point of the same value.
    if (b >= 0x80 && !latin1) return std::nullopt;
    out += static_cast<char32_t>(b);
  }
  return out;
}

std::optional<char> AnsiByteOf(char32_t c) {
  // Only characters up to 0xFFFF can be looked up, because the code page lookup takes a 16-bit
  // unit.
  if (c > 0xFFFF) return std::nullopt;
  const auto b = platform::CodePageByte(AnsiPage(), static_cast<char16_t>(c));
  if (!b) return std::nullopt;
  return static_cast<char>(*b);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const char* LangInfo(nl_item item, locale_t loc) {
  const char* s = nl_langinfo_l(item, loc);
  // nl_langinfo_l may give null; it becomes an empty text so callers can assign the result to a
  // std::string.
  return s != nullptr ? s : "";
}

// The index of the conversion character of the directive starting with the "%" at `i`, past
// its flags, width and E/O modifier (which do not change the field); npos when the format ends
// first.
size_t ConversionAt(std::string_view format, size_t i) {
  size_t j = i + 1;
  while (j < format.size() && (format[j] == '-' || format[j] == '_' || format[j] == '0' ||
                               format[j] == '^' || format[j] == '#')) {
    ++j;
  }
  while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
  // Width digits are skipped before the modifier. Example: for "%-10Ey" it returns the index of y.
  if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) ++j;
  return j < format.size() ? j : std::string_view::npos;
}

// `format` with its non-ASCII characters (in `codeset`) turned into ANSI bytes; nothing when
// one has no ANSI byte or the text does not decode.
std::optional<std::string> AnsiFormat(const std::string& format, std::string_view codeset) {
  // A pure-ASCII format is returned as it is, without decoding, so an unknown codeset does not
  // matter then.
  if (std::none_of(format.begin(), format.end(), [](char c) { return (c & 0x80) != 0; }))
    return format;
  const auto chars = DecodeText(format, codeset);
  if (!chars) return std::nullopt;
  std::string ansi;
  for (char32_t c : *chars) {
    const auto b = AnsiByteOf(c);
    if (!b) return std::nullopt;
    ansi += *b;
  }
  return ansi;
}

}  // namespace

// Translates a strftime date format into the library's pattern letters and copies other characters
// literally. The result must hold exactly one day, one month and one year field; otherwise
// MM/dd/yy is returned, as it is for an unknown directive or a format ending inside a directive.
// Example: "%d.%m.%Y" gives dd.MM.yyyy, while "%d/%m" lacks a year and falls back.
std::string DateFormatFromStrftime(std::string_view format) {
  const std::string kFallback = "MM/dd/yy";
  std::string out;
  int days = 0, months = 0, years = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    const size_t j = ConversionAt(format, i);
    if (j == std::string_view::npos) return kFallback;
    switch (format[j]) {
      case 'd':
      case 'e':
        out += "dd", ++days;
        break;
      case 'm':
        out += "MM", ++months;
        break;
      case 'y':
        out += "yy", ++years;
        break;
      case 'Y':
        out += "yyyy", ++years;
        break;
      case 'D':
        out += "MM/dd/yy", ++days, ++months, ++years;
        break;
      case 'F':
        out += "yyyy-MM-dd", ++days, ++months, ++years;
        break;
      case '%':
        out += '%';
        break;
      default:
        return kFallback;
    }
    // Resumes after the conversion character; the loop's ++i moves past it.
    i = j;
  }
  if (days != 1 || months != 1 || years != 1) return kFallback;
  return out;
}

// Shaped like DateFormatFromStrftime and kept apart from it: the two take other directives, a
// time format refuses letters and quotes of its own, and each has its own test of a complete
// result; one shared walker would hide those differences behind parameters.
std::string TimeFormatFromStrftime(std::string_view format) {
  // Literal letters and quote characters give the fallback. The result needs exactly one hour and
  // one minute field, with at most one seconds field and one AM/PM marker. Example: "%I:%M %p"
  // gives hh:mm AP, and "%H:%M" is accepted without seconds.
  const std::string kFallback = "hh:mm:ss";
  std::string out;
  int hours = 0, minutes = 0, seconds = 0, markers = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      if (IsLetter(c) || c == '\'' || c == '"') return kFallback;
      out += c;
      continue;
    }
    const size_t j = ConversionAt(format, i);
    if (j == std::string_view::npos) return kFallback;
    switch (format[j]) {
      case 'H':
      case 'I':
        out += "hh", ++hours;
        break;
      case 'k':
      case 'l':
        out += "h", ++hours;
        break;
      case 'M':
        out += "mm", ++minutes;
        break;
      case 'S':
        out += "ss", ++seconds;
        break;
      case 'p':
        out += "AP", ++markers;
        break;
      case 'P':
        out += "ap", ++markers;
        break;
      case 'T':
        out += "hh:mm:ss", ++hours, ++minutes, ++seconds;
        break;
      case 'R':
        out += "hh:mm", ++hours, ++minutes;
        break;
      case 'r':
        out += "hh:mm:ss AP", ++hours, ++minutes, ++seconds, ++markers;
        break;
      case '%':
        out += '%';
        break;
      default:
        return kFallback;
    }
    i = j;
  }
  if (hours != 1 || minutes != 1 || seconds > 1 || markers > 1) return kFallback;
  return out;
}

// Accepts only a text of exactly one character that has an ANSI byte; empty, longer or undecodable
// text gives `fallback`. Example: "," gives ',', and "" gives the fallback.
char SeparatorByte(std::string_view text, std::string_view codeset, char fallback) {
  const auto chars = DecodeText(text, codeset);
  if (!chars || chars->size() != 1) return fallback;
  const auto b = AnsiByteOf((*chars)[0]);
  return b ? *b : fallback;
}

// Returns the first literal non-letter character of the format as an ANSI byte, skipping literal
// letters and stepping over directives; %T, %R or %r give ':' at once. Gives ':' when the text
// does not decode, the separator has no ANSI byte, or the format has no such literal or ends
// inside a directive. Example: "%H.%M" gives '.'.
char TimeSeparatorFromStrftime(std::string_view format, std::string_view codeset) {
  const auto chars = DecodeText(format, codeset);
  if (!chars) return ':';
  const std::u32string& f = *chars;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != U'%') {
      if (f[i] < 0x80 && IsLetter(static_cast<char>(f[i]))) continue;
      const auto b = AnsiByteOf(f[i]);
      return b ? *b : ':';
    }
    // Flags, width and the E/O modifiers of a conversion, then the conversion itself.
    size_t j = i + 1;
    while (j < f.size() && (f[j] == U'-' || f[j] == U'_' || f[j] == U'0' || f[j] == U'^' ||
                            f[j] == U'#' || (f[j] >= U'1' && f[j] <= U'9'))) {
      ++j;
    }
    if (j < f.size() && (f[j] == U'E' || f[j] == U'O')) ++j;
    if (j >= f.size()) break;
    if (f[j] == U'T' || f[j] == U'R' || f[j] == U'r') return ':';
    i = j;
  }
  return ':';
}

// Tries the locale's own separator, then ',', then '.', and takes the first that is set and
// differs from the decimal separator. Example: own '\0' with decimal ',' gives '.'.
char ThousandSeparatorBeside(char own, char decimal) {
  for (const char c : {own, ',', '.'}) {
    if (c != '\0' && c != decimal) return c;
  }
  return '\0';
}

TLocaleTexts ReadUserLocaleTexts() {
  // These are the C locale's values, kept for any category whose locale cannot be created.
  TLocaleTexts texts{"%m/%d/%y", "%H:%M:%S", ".", "", "ANSI_X3.4-1968"};
  // Each category from the environment on its own, so that one locale that is not installed
  // leaves only its own category at the C locale's values.
  if (locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    texts.DateFormat = LangInfo(D_FMT, loc);
    texts.TimeFormat = LangInfo(T_FMT, loc);
    texts.Codeset = LangInfo(CODESET, loc);
    freelocale(loc);
  } else if (locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
    texts.DateFormat = LangInfo(D_FMT, loc);
    texts.TimeFormat = LangInfo(T_FMT, loc);
    freelocale(loc);
  }
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    texts.DecimalPoint = LangInfo(RADIXCHAR, loc);
    texts.ThousandsSep = LangInfo(THOUSEP, loc);
    freelocale(loc);
  }
  return texts;
}

void ApplyLocaleTexts(const TLocaleTexts& texts) {
  platform::LocaleSettings& locale = platform::Locale();
  // Literal characters of the formats (separators) become ANSI bytes; a format with a
  // character that has none is replaced by the fallback.
  const std::string format = AnsiFormat(DateFormatFromStrftime(texts.DateFormat), texts.Codeset)
                                 .value_or(DateFormatFromStrftime(""));
  // The value_or above uses DateFormatFromStrftime(""), which always yields MM/dd/yy because no
  // field is counted; the time format likewise falls back to hh:mm:ss.
  locale.ShortDateFormat = format;
  locale.LongTimeFormat = AnsiFormat(TimeFormatFromStrftime(texts.TimeFormat), texts.Codeset)
                              .value_or(TimeFormatFromStrftime(""));
  // The date separator is the first non-letter byte of the final pattern, or '/' when it has none.
  // Example: dd.MM.yyyy gives '.'.
  locale.DateSeparator = '/';
  for (char c : format) {
    if (!IsLetter(c)) {
      locale.DateSeparator = c;
      break;
    }
  }
  locale.TimeSeparator = TimeSeparatorFromStrftime(texts.TimeFormat, texts.Codeset);
  locale.DecimalSeparator = SeparatorByte(texts.DecimalPoint, texts.Codeset, '.');
  // Takes the decimal separator computed just above, so the two separators never coincide.
  locale.ThousandSeparator = ThousandSeparatorBeside(
      SeparatorByte(texts.ThousandsSep, texts.Codeset, '\0'), locale.DecimalSeparator);
}

// Sets the date mode from the first letter and the separator of the short date pattern. Year first
// gives 1; day first gives 2, 3 or 5 for '/', '-' or '.'; anything else gives 0. Century is on
// when the pattern holds YYYY in any letter case. Example: dd.MM.yyyy gives mode 5 with Century
// on.
void ApplyEngineSettingsFromLocale() {
  const platform::LocaleSettings& locale = platform::Locale();
  engine::GroupSep = locale.ThousandSeparator;
  engine::DecimalSep = locale.DecimalSeparator;
  // Taken before SetDateMode, which writes its own format into the locale object.
  const std::string format = locale.ShortDateFormat;
  const char separator = locale.DateSeparator;
  engine::Century = engine::UpperCopy(format).find("YYYY") != std::string::npos;
  uint8_t mode = 0;
  const char first = format.empty() ? '\0' : format[0];
  if (first == 'D' || first == 'd') {
    if (separator == '-') mode = 3;
    if (separator == '.') mode = 5;
    if (separator == '/') mode = 2;
  } else if (first == 'Y' || first == 'y') {
    mode = 1;
  }
  engine::SetDateMode(mode);
}

namespace {
void LoadLogicalTexts() {
  // Each word is cut to 20 bytes.
  TrueText = LoadMsg(kMsgTrue).substr(0, 20);
  FalseText = LoadMsg(kMsgFalse).substr(0, 20);
  YesText = LoadMsg(kMsgYes).substr(0, 20);
  NoText = LoadMsg(kMsgNo).substr(0, 20);
}

// Nulling the pointer lets both the exit procedure and ResetClassLayer call this without deleting
// the session twice.
void FreeSession() {
  delete WenSession;
  WenSession = nullptr;
}
}  // namespace

void InitClassLayer() {
  // Only the first call sets up; later calls just count, and nothing here lowers the count again.
  if (g_init_count++ != 0) return;
  ApplyLocaleTexts(ReadUserLocaleTexts());
  LoadLogicalTexts();
  // Runs after ApplyLocaleTexts, because it reads the formats and separators that call stored in
  // the platform locale.
  ApplyEngineSettingsFromLocale();
  WenSession = new TWenSession();
  // The exit procedure marks itself unregistered before freeing the session, so a later
  // ResetClassLayer does not try to remove it.
  g_exit_proc = platform::AddExitProc([] {
    g_exit_proc = -1;
    FreeSession();
  });
}

// Removes the exit procedure, frees the session and zeroes the count, so the next InitClassLayer
// runs the full setup. The message mode goes back to dialogs and the logical words are reloaded,
// while locale settings already applied stay as they are.
void ResetClassLayer() {
  if (g_exit_proc >= 0) platform::RemoveExitProc(g_exit_proc);
  g_exit_proc = -1;
  FreeSession();
  g_init_count = 0;
  g_message_mode = 2;
  LoadLogicalTexts();
}

}  // namespace components
