// The engine's string routines: trimming, ASCII upper-casing, counting and finding
// occurrences, taking a keyword out of a command text, and right-aligned integers. None of them
// fails or sets the error state.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

std::string RTrim(const std::string& s);      // removes trailing characters <= ' '
std::string RTrim(std::string&& s);           // the same, in the given string
std::string LTrim(const std::string& s);      // removes leading characters <= ' '
std::string AllTrim(const std::string& s);    // both ends
void UpperStr(std::string& s);                // ASCII letters only; bytes from 0x80 unchanged
std::string UpperCopy(const std::string& s);  // UpperStr on a copy
// Occurrences of `sub` in s, counted without overlap; 0 when either is empty.
int CountSubStr(const std::string& sub, const std::string& s);
// 1-based position of the n-th occurrence of `sub` in s, overlapping occurrences counted: from
// the left for n > 0, from the right for n < 0 (the position of that occurrence's first
// character). 0 when there are fewer, for n = 0, or when either text is empty.
int NthPos(int n, const std::string& sub, const std::string& s);
// Removes every occurrence of `word` (upper-cased) from s (upper-cased) that ends at the end
// of s or before a character that is not a letter, digit or underscore; trims s. True when
// one was removed.
bool ExtractWord(const std::string& word, std::string& s);
// Removes from `upper` every occurrence of `word` that ends at its end or before a character
// that is not a letter, digit or underscore, and the same characters from `original`, the text
// `upper` is the upper-cased copy of. True when one was removed.
bool RemoveKeyword(const std::string& word, std::string& upper, std::string& original);
// n in decimal, padded on the left with blanks to `width` (never cut).
std::string IntToStrW(int32_t n, uint8_t width);

}  // namespace engine
