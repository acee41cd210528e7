// Number texts typed by a user, read with the engine-wide decimal and grouping characters that
// the country index sets: to a 16-bit or 32-bit integer or to a value a 6-byte real holds.
#include "engine/number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "engine/numerics.h"

namespace engine {

char DecimalSep = '.';
char GroupSep = ',';

void SetSeparatorsForCountry(int country_index) {
  bool comma = country_index >= 3 && country_index <= 6;
  DecimalSep = comma ? ',' : '.';
  GroupSep = comma ? '.' : (country_index == 8 ? ' ' : ',');
}

namespace {

void EraseAll(std::string& s, char c) { s.erase(std::remove(s.begin(), s.end(), c), s.end()); }

void CutAt(std::string& s, size_t pos) {
  if (pos != std::string::npos && pos < s.size()) s.resize(pos);
}

// An optional leading "-" and the digits after it, saturated to [lo, hi]; a text that holds
// no digit there gives 0. Anything after the digits is ignored.
int64_t ParseSigned(const std::string& s, int64_t lo, int64_t hi) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (value <= hi) value = value * 10 + (s[i] - '0');  // stays far inside int64_t
  }
  if (negative) value = -value;
  return std::clamp(value, lo, hi);
}

}  // namespace

int16_t TextToInt(const std::string& s) {
  std::string t = s;
  size_t start = t.find_first_not_of(' ');
  t.erase(0, start == std::string::npos ? t.size() : start);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  EraseAll(t, DecimalSep == '.' ? ',' : '.');
  size_t dollar = t.find('$');
  if (dollar != std::string::npos) t.erase(dollar, 1);
  CutAt(t, t.find(' '));
  CutAt(t, t.find_first_not_of("0123456789-"));
  return static_cast<int16_t>(ParseSigned(t, -32768, 32767));
}

void CleanNumStr(std::string& s) {
  EraseAll(s, '$');
  size_t start = s.find_first_not_of(" +");
  s.erase(0, start == std::string::npos ? s.size() : start);
  size_t body = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (body < s.size() && s[body] == DecimalSep) s.insert(body, 1, '0');
  EraseAll(s, GroupSep);
  if (DecimalSep != '.') std::replace(s.begin(), s.end(), DecimalSep, '.');
  CutAt(s, s.find(' '));
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool ok = (c >= '0' && c <= '9') || c == '.' || (c == '-' && i == 0);
    if (!ok) {
      s.resize(i);
      break;
    }
  }
  if (!s.empty() && s.back() == '.') s.pop_back();
}

double TextToReal(const std::string& s) {
  std::string t = s;
  CleanNumStr(t);
  // The cleaned text may still hold a second "."; the number is its longest valid prefix.
  size_t dot = t.find('.');
  if (dot != std::string::npos) CutAt(t, t.find('.', dot + 1));
  if (t.empty() || t == "-" || t == "-." || t == ".") return 0.0;
  double value = 0.0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too many digits for a double: far beyond what a 6-byte real holds, or too small.
    bool negative = t[0] == '-';
    bool tiny = t.find_first_of("123456789") > t.find('.');
    value = tiny ? 0.0 : (negative ? -kReal48Max : kReal48Max);
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  (void)end;
  return RoundToReal48(value);
}

int32_t TextToLong(const std::string& s) {
  std::string t = s;
  CleanNumStr(t);
  CutAt(t, t.find('.'));
  return static_cast<int32_t>(
      ParseSigned(t, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace engine
