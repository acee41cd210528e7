// The user's language from the locale environment, and the country index it gives.
#include "platform/core/language.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace platform {
namespace {

// The cases show that the territory decides for English and French (en_GB and en_AU give 2, fr_CA
// 7, fr_FR 4) but only the language for German (de_DE and de_AT give 5); unlisted and empty names
// give 0.
TEST(LanguageTest, CountryIndexFromLocaleName) {
  struct Case {
    const char* locale;
    int expected;
  } cases[] = {
      {"en_US.UTF-8", 0}, {"C", 0},     {"POSIX", 0},        {"C.UTF-8", 0}, {"en_GB.UTF-8", 2},
      {"en_AU", 2},       {"de_DE", 5}, {"de_AT.UTF-8", 5},  {"es_ES", 6},   {"fr_CA.UTF-8", 7},
      {"fr_FR@euro", 4},  {"it_IT", 3}, {"ru_RU.KOI8-R", 8}, {"nl_NL", 0},   {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountryIndexFromLanguage(c.locale), c.expected) << c.locale;
}

// An empty LC_ALL is passed over, so LC_TIME wins over LANG; a set LC_ALL wins over both, and a
// test language beats the environment.
TEST(LanguageTest, EnvironmentOrder) {
  ClearTestLanguage();
  setenv("LC_ALL", "", 1);
  setenv("LC_TIME", "de_DE.UTF-8", 1);
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(UserLanguage(), "de_DE.UTF-8");
  setenv("LC_ALL", "it_IT", 1);
  EXPECT_EQ(UserLanguage(), "it_IT");
  SetTestLanguage("ru_RU");
  EXPECT_EQ(UserLanguage(), "ru_RU");
  ClearTestLanguage();
}

}  // namespace
}  // namespace platform
