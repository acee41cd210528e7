// dBASE dates: the date mode, the century switch, the two-digit-year window, the blank date
// masks, conversions between date texts and the fixed month/day/year form, the day of the
// week and the day and month names.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

extern uint8_t DateMode;      // 0..8: order and separator of date texts
extern bool Century;          // years shown with four digits
extern uint16_t EpochYear;    // base of the two-digit-year window
extern uint8_t CountryIndex;  // from the user's language at start

// DateMode := mode (0 for 9 and above); writes the short date format and the date separator
// into the locale settings of platform/core.
void SetDateMode(uint8_t mode);

// The century (1900, 2000, ...) of a year whose first two characters are its last two digits:
// a year below EpochYear's last two digits falls into the century after EpochYear's.
uint16_t CenturyOf(const std::string& year_text);
// The first two digits of CenturyOf, zero-padded ("19", "20").
std::string CenturyDigits(const std::string& year_text);
// The year as a date text shows it: as given (at most 4 characters) with Century off; with it
// on, a two-digit year gets its century and a shorter one leading zeros.
std::string FullYear(const std::string& year_text);
// The blank date text of `mode`: blanks and the mode's separators in its order.
std::string BlankDate(uint8_t mode);
// Fixed "MM/DD/YY[YY]" form -> the current mode's form.
std::string DateToMode(const std::string& text);
// The current mode's form (separator "/", "." or "-") -> the fixed form with "/".
std::string DateFromMode(const std::string& text);
// The parts of a date text in the current mode. None of them fails or sets the error state.
int DayOfWeek(const std::string& date_text);  // 1 Sunday .. 7 Saturday
// The day's and the month's name in the date mode's language (OEM bytes, padded to the width of
// its table); for a blank date the day name is empty and the month name blanks.
std::string DayName(const std::string& date_text);
std::string MonthName(const std::string& date_text);
// Month, day and year as numbers (the year as written: two digits stay two); 0 for a blank
// date.
int MonthOf(const std::string& date_text);
int DayOf(const std::string& date_text);
int YearOf(const std::string& date_text);

// Sets the date module's start values from the user's language and today's date.
void InitDates();

}  // namespace engine
