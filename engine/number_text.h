// Number texts typed by a user, read with the engine-wide decimal and grouping characters that
// the country index sets: to a 16-bit or 32-bit integer or to a value a 6-byte real holds. A
// text that holds no number reads as 0; none of these routines sets the error state.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

extern char DecimalSep;
extern char GroupSep;
// Sets DecimalSep and GroupSep from a country index.
void SetSeparatorsForCountry(int country_index);

// Leading blanks, a "+", one "$" and whichever of "." and "," is not DecimalSep dropped; then
// the digits (after an optional "-") up to the first other character, held to the 16-bit range.
int16_t TextToInt(const std::string& s);
// Cleans a number text in place: "$", leading blanks and "+" and the group separators removed,
// the decimal separator made ".", a bare leading separator given a "0", cut at the first
// character that cannot belong to a number, a trailing "." dropped.
void CleanNumStr(std::string& s);
double TextToReal(const std::string& s);  // the value as a 6-byte real holds it
// The whole part of the cleaned text, held to the 32-bit range.
int32_t TextToLong(const std::string& s);

}  // namespace engine
