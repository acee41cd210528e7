// The engine's string routines: trimming, ASCII upper-casing, counting and finding
// occurrences, taking a keyword out of a command text, and right-aligned integers.
#include "engine/strings.h"

#include <algorithm>
#include <string>
#include <utility>

namespace engine {

namespace {

// Every byte up to and including the blank counts as trimmable, control characters too; the
// unsigned cast keeps bytes from 0x80 out.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Only ASCII letters, digits and underscore, so a keyword match followed by any other byte counts
// as a whole word.
bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// 1-based position of the n-th (n >= 1) occurrence of sub in s, overlapping occurrences
// counted; 0 when there are fewer.
int NthForward(int n, const std::string& sub, const std::string& s) {
  size_t from = 0;
  for (int found = 0;;) {
    size_t pos = s.find(sub, from);
    if (pos == std::string::npos) return 0;
    if (++found == n) return static_cast<int>(pos) + 1;
    // Resuming one past the hit counts overlapping occurrences: "aa" in "aaa" is found at 1 and
    // then at 2.
    from = pos + 1;
  }
}

}  // namespace

std::string RTrim(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && IsTrimmed(s[end - 1])) --end;
  return s.substr(0, end);
}

// Works on the moved-in string itself, so no copy is made.
std::string RTrim(std::string&& s) {
  size_t end = s.size();
  while (end > 0 && IsTrimmed(s[end - 1])) --end;
  s.resize(end);
  return std::move(s);
}

std::string LTrim(const std::string& s) {
  size_t start = 0;
  while (start < s.size() && IsTrimmed(s[start])) ++start;
  return s.substr(start);
}

std::string AllTrim(const std::string& s) { return LTrim(RTrim(s)); }

void UpperStr(std::string& s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string UpperCopy(const std::string& s) {
  std::string out(s);
  UpperStr(out);
  return out;
}

int CountSubStr(const std::string& sub, const std::string& s) {
  if (sub.empty() || s.empty()) return 0;
  if (sub.size() == 1) return static_cast<int>(std::count(s.begin(), s.end(), sub[0]));
  int count = 0;
  // Resuming past the whole match keeps counts apart: "aa" in "aaaa" gives 2.
  for (size_t pos = s.find(sub); pos != std::string::npos; pos = s.find(sub, pos + sub.size())) {
    ++count;
  }
  return count;
}

int NthPos(int n, const std::string& sub, const std::string& s) {
  if (n == 0 || sub.empty() || s.empty()) return 0;
  if (n > 0) return NthForward(n, sub, s);
  // From the right: search the reversed texts and map the hit back to the occurrence's
  // first character in s.
  std::string rs(s.rbegin(), s.rend());
  std::string rsub(sub.rbegin(), sub.rend());
  // Negated in 64 bits so that the lowest int32 turns positive; asking for more occurrences than s
  // has characters gives 0.
  int64_t count = -static_cast<int64_t>(n);
  if (count > static_cast<int64_t>(s.size())) return 0;
  int p = NthForward(static_cast<int>(count), rsub, rs);
  if (p == 0) return 0;
  // Maps the reversed hit back to the first character in s: s="abcab", sub="ab", n=-1 gives
  // rs="bacba" with p=1, so 5-1+1-2+1=4.
  return static_cast<int>(s.size()) - p + 1 - static_cast<int>(sub.size()) + 1;
}

bool ExtractWord(const std::string& word, std::string& s) {
  std::string w = UpperCopy(word);
  UpperStr(s);
  bool removed = false;
  if (!w.empty()) {
    size_t pos = s.find(w);
    while (pos != std::string::npos) {
      size_t end = pos + w.size();
      if (end == s.size() || !IsWordChar(s[end])) {
        s.erase(pos, w.size());
        removed = true;
        // After the erase the following text has moved to pos, so the search starts there again.
        pos = s.find(w, pos);
      } else {
        pos = s.find(w, pos + 1);
      }
    }
  }
  s = AllTrim(s);
  return removed;
}

bool RemoveKeyword(const std::string& word, std::string& upper, std::string& original) {
  bool removed = false;
  size_t pos = upper.find(word);
  while (pos != std::string::npos) {
    const size_t end = pos + word.size();
    if (end == upper.size() || !IsWordChar(upper[end])) {
      upper.erase(pos, word.size());
      // Erasing the same range relies on upper and original having equal lengths, which ASCII
      // upper-casing keeps.
      original.erase(pos, word.size());
      removed = true;
      pos = upper.find(word, pos);
    } else {
      pos = upper.find(word, pos + 1);
    }
  }
  return removed;
}

std::string IntToStrW(int32_t n, uint8_t width) {
  std::string digits = std::to_string(n);
  // A longer number stays whole: IntToStrW(-42, 5) gives "  -42", while width 2 gives "-42".
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

}  // namespace engine
