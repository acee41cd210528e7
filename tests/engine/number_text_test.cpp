// Number texts read with the separators of each country index: integers held to their range,
// cleaned texts, and reals as a 6-byte real holds them.
#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/dates.h"
#include "engine/numerics.h"
#include "engine/utils.h"
#include "tests/support/engine_fixture.h"

namespace {

class NumberTextTest : public testing_support::EngineTest {
 protected:
  // Sets the country index as the date module would and re-initialises the utilities.
  static void UseCountry(int index) {
    // InitUtils runs after the index is stored so that DecimalSep and GroupSep, read by every test
    // below, take the new index.
    engine::CountryIndex = static_cast<uint8_t>(index);
    engine::InitUtils();
  }
};

struct SepCase {
  int country;
  char decimal;
  char group;
};

TEST_F(NumberTextTest, SeparatorsFollowTheCountryIndex) {
  // Indexes 0 to 2 and 7 use a decimal point with comma grouping, 3 to 6 the reverse, and 8 a
  // point with blank grouping.
  const SepCase cases[] = {{0, '.', ','}, {1, '.', ','}, {2, '.', ','},
                           {3, ',', '.'}, {4, ',', '.'}, {5, ',', '.'},
                           {6, ',', '.'}, {7, '.', ','}, {8, '.', ' '}};
  for (const SepCase& c : cases) {
    UseCountry(c.country);
    EXPECT_EQ(engine::DecimalSep, c.decimal) << c.country;
    EXPECT_EQ(engine::GroupSep, c.group) << c.country;
  }
}

struct IntCase {
  int country;
  const char* text;
  int16_t expected;
  const char* name;
};

TEST_F(NumberTextTest, TextToInt) {
  // TextToInt drops blanks at either end, a leading plus, a dollar sign and the group separator,
  // keeps a leading minus, stops at the first other character (decimal separator, inner blank or
  // minus, letter) and clamps to the int16 range; in a comma country "1,234" therefore gives 1.
  const IntCase cases[] = {
      {0, " +1,234 ", 1234, "plus_grouping_and_blanks"},
      {0, "40000", 32767, "clamped_high"},
      {0, "-99999", -32768, "clamped_low"},
      {0, "12abc", 12, "cut_at_letter"},
      {0, "", 0, "empty"},
      {0, "   ", 0, "blanks_only"},
      {0, "$99", 99, "dollar_removed"},
      {0, "12 34", 12, "cut_at_blank"},
      {0, "1.9", 1, "decimal_point_ends_number"},
      {0, "-7", -7, "negative"},
      {0, "7-3", 7, "inner_minus_ends_number"},
      {0, "99999999999999999999999", 32767, "huge_clamped"},
      {5, "1.234", 1234, "comma_country_point_is_grouping"},
      {5, " +2.000 ", 2000, "comma_country_plus_and_blanks"},
      {5, "1,9", 1, "comma_country_comma_ends_number"},
      {5, "1,234", 1, "comma_country_comma_not_removed"},
  };
  for (const IntCase& c : cases) {
    UseCountry(c.country);
    EXPECT_EQ(engine::TextToInt(c.text), c.expected) << c.name;
  }
}

struct NumCase {
  int country;
  const char* text;
  const char* cleaned;
  double real;
  int32_t whole;
  const char* name;
};

TEST_F(NumberTextTest, CleanNumStrTextToRealTextToLong) {
  // CleanNumStr writes a point as decimal separator whatever the country, drops grouping, puts 0
  // before a leading point and drops a trailing one; it keeps "1.2.3" whole, yet the readers stop
  // at the second point and give 1.2. TextToLong truncates toward zero (-1000.9 gives -1000) and
  // clamps to int32.
  const NumCase cases[] = {
      {0, "$1,234.56", "1234.56", 1234.56, 1234, "dollar_amount"},
      {0, " +.5", "0.5", 0.5, 0, "leading_point_gets_zero"},
      {0, "-.25", "-0.25", -0.25, 0, "negative_leading_point"},
      {0, "12.50 kg", "12.50", 12.5, 12, "cut_at_blank"},
      {0, "3-4", "3", 3, 3, "inner_minus_ends_text"},
      {0, "--3", "-", 0, 0, "second_minus_ends_text"},
      {0, "7.", "7", 7, 7, "trailing_point_dropped"},
      {0, "", "", 0, 0, "empty"},
      {0, "abc", "", 0, 0, "no_digits"},
      {0, "1,5", "15", 15, 15, "comma_is_grouping"},
      {0, "1.2.3", "1.2.3", 1.2, 1, "second_point_ends_number"},
      {0, "99999999999", "99999999999", 99999999999.0, INT32_MAX, "long_clamped_high"},
      {0, "-3000000000", "-3000000000", -3000000000.0, INT32_MIN, "long_clamped_low"},
      {0, "0.1", "0.1", engine::RoundToReal48(0.1), 0, "real_rounded_to_six_bytes"},
      {5, "1.234,56", "1234.56", 1234.56, 1234, "comma_country_amount"},
      {5, ",5", "0.5", 0.5, 0, "comma_country_leading_comma"},
      {5, "-1.000,9", "-1000.9", -1000.9, -1000, "comma_country_negative"},
      {5, "1.5", "15", 15, 15, "comma_country_point_is_grouping"},
      {8, "1 234.5", "1234.5", 1234.5, 1234, "blank_grouping"},
  };
  for (const NumCase& c : cases) {
    UseCountry(c.country);
    std::string s = c.text;
    engine::CleanNumStr(s);
    EXPECT_EQ(s, c.cleaned) << c.name;
    // The expected real goes through RoundToReal48 because TextToReal returns what a 6-byte real
    // holds, not the nearest double.
    EXPECT_EQ(engine::TextToReal(c.text), engine::RoundToReal48(c.real)) << c.name;
    EXPECT_EQ(engine::TextToLong(c.text), c.whole) << c.name;
  }
}

TEST_F(NumberTextTest, TextToRealGivesWhatASixByteRealHolds) {
  UseCountry(0);
  EXPECT_NE(engine::TextToReal("0.1"), 0.1);
  EXPECT_EQ(engine::TextToReal("0.1"), engine::RoundToReal48(0.1));
  // 400 nines give kReal48Max rather than infinity, and a 1 after 400 zeros underflows to 0.
  EXPECT_EQ(engine::TextToReal(std::string(400, '9')), engine::kReal48Max);
  EXPECT_EQ(engine::TextToReal("0." + std::string(400, '0') + "1"), 0.0);
}

}  // namespace
