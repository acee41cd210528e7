/*
 * Lists a folder's test definitions and derives from their names and values the question table,
 * the book, whole numbers, the pass percentage and two quitting messages. ListTestDefinitions is
 * the only function that touches the file system, through the platform's folder listing and file
 * status. The others work on strings alone, so each result follows from its inputs.
 */
#include "app/test_discovery.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/core/file.h"

namespace app {
namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = AsciiUpper(c);
  return u;
}

// The name must be longer than the four-character suffix, so a bare ".ini" never matches, while
// "a.InI" does.
bool MatchesIniMask(const std::string& name) {
  return name.size() > 4 && AsciiUpper(name.substr(name.size() - 4)) == ".INI";
}

}  // namespace

std::vector<std::string> ListTestDefinitions(const std::string& folder) {
  std::vector<std::string> entries;
  std::vector<std::string> names;
  if (platform::ListFolder(folder, &entries) != 0) return names;
  std::string prefix = folder.empty() ? "" : folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (const std::string& name : entries) {
    // Names starting with '.' count as hidden and are skipped before any status call. A failed
    // status, or an entry that is not a regular file, such as a folder named "x.ini", is left out
    // too.
    if (name.empty() || name[0] == '.' || !MatchesIniMask(name)) continue;
    platform::TFileStatus st;
    if (platform::FileStatus(prefix + name, &st) != 0 || !st.regular) continue;
    names.push_back(name);
  }
  // The bytewise tiebreak keeps the order total: "b.ini" and "B.INI" both upper-case to "B.INI",
  // and "B.INI" comes first because 'B' sorts before 'b'.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = AsciiUpper(a), ub = AsciiUpper(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

std::string QuestionTableName(const std::string& ini_name) {
  return ini_name.substr(0, ini_name.size() < 3 ? 0 : ini_name.size() - 3) + "dbf";
}

std::string BookFileName(const std::string& dbf_name, const std::string& book_format) {
  const std::string stem = dbf_name.substr(0, dbf_name.size() < 3 ? 0 : dbf_name.size() - 3);
  if (book_format == "Acrobat") return stem + "pdf";
  if (book_format == "Help") return stem + "hlp";
  return {};
}

std::optional<int> WholeNumber(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::nullopt;
  std::string_view digits(text.data() + begin, text.find_last_not_of(' ') + 1 - begin);
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // This check is needed because from_chars itself accepts a leading '-'. Without it, "--5" would
  // parse and give 5.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  int64_t value = 0;
  // Parsing into 64 bits lets values just outside 32 bits parse and be rejected below. A trailing
  // non-digit, as in "12a" or "1 2", leaves ptr short of the end.
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  // "-2147483648" reads 2147483648 unsigned, negates and still passes the range check.
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

int PassingPercentFor(int passing_score) {
  const int64_t v = passing_score;
  int64_t q = v / 10;  // truncated toward zero
  const int64_t r = v % 10;
  if (r > 5 || (r == 5 && (q % 2 != 0))) ++q;
  if (r < -5 || (r == -5 && (q % 2 != 0))) --q;
  return static_cast<int>(q);
}

std::string BadNumberMessage(const std::string& key, const std::string& ini_name) {
  return "The value of '" + key + "' in " + ini_name +
         " is missing or is not a whole number. Quitting application.";
}

std::string DamagedMemoMessage(const std::string& memo_name, const std::string& field,
                               int32_t record) {
  std::string name = field;
  // Adding 32 lower-cases ASCII capitals only ('A' 0x41 becomes 'a' 0x61); every other byte stays
  // as it is.
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return "The memo file '" + memo_name + "' is damaged: the memo of field '" + name +
         "' in record " + std::to_string(record) + " lies past its end. Quitting application.";
}

}  // namespace app
