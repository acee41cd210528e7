// OEM/ANSI conversion in the Western and the Russian code pages, with best fits for the
// characters a page lacks.
#include "engine/oem_ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "platform/core/code_pages.h"
#include "platform/core/language.h"
#include "tests/support/engine_fixture.h"

namespace {

using OemAnsiTest = testing_support::EngineTest;

TEST_F(OemAnsiTest, WesternLettersSurviveAnsiToOemAndBack) {
  // Every accented letter and sign that code pages 1252 and 437 share.
  const std::string ansi =
      "\xC7\xFC\xE9\xE2\xE4\xE0\xE5\xE7\xEA\xEB\xE8\xEF\xEE\xEC\xC4\xC5\xC9\xE6\xC6\xF4\xF6"
      "\xF2\xFB\xF9\xFF\xD6\xDC\xE1\xED\xF3\xFA\xF1\xD1\xDF\xA3\xA5\xB0\xB5\xBF\xA1\xAB\xBB";
  // Conversion maps one byte to one byte, so sizes match, and each listed letter survives the
  // round trip; ASCII passes through as is.
  std::string oem = engine::AnsiToOemStr(ansi);
  ASSERT_EQ(oem.size(), ansi.size());
  EXPECT_EQ(engine::OemToAnsiStr(oem), ansi);
  EXPECT_EQ(oem.substr(0, 3), "\x80\x81\x82");  // C-cedilla, u-umlaut, e-acute
  EXPECT_EQ(engine::AnsiToOemStr("Plain ASCII 0-9 ~"), "Plain ASCII 0-9 ~");
}

struct CharCase {
  bool to_oem;
  char in;
  char out;
  const char* name;
};

TEST_F(OemAnsiTest, CharactersWithoutCounterpartGetABestFit) {
  const CharCase cases[] = {
      {true, '\xC0', 'A', "a_grave_capital_to_base_letter"},
      {true, '\xF5', 'o', "o_tilde_to_base_letter"},
      {true, '\x8A', 'S', "s_caron_to_base_letter"},
      {true, '\x93', '"', "curly_quote_to_straight"},
      {true, '\x97', '-', "em_dash_to_hyphen"},
      {true, '\x81', '?', "undefined_byte"},
      {false, '\xC4', '-', "box_horizontal"},
      {false, '\xBA', '|', "box_double_vertical"},
      {false, '\xC5', '+', "box_cross"},
      {false, '\xDB', '#', "full_block"},
      {false, '\xE3', 'p', "greek_pi"},
      {false, '\xF9', '\xB7', "bullet_operator_to_middle_dot"},
  };
  for (const CharCase& c : cases) {
    // A character the other page lacks gets a look-alike: accented ANSI letters lose the accent,
    // typographic quotes and dashes become ASCII, OEM box drawing becomes -, | and +, and an
    // undefined ANSI byte gives '?'; results compare as unsigned char since char may be signed.
    char got = c.to_oem ? engine::AnsiToOemChar(c.in) : engine::OemToAnsiChar(c.in);
    EXPECT_EQ(static_cast<unsigned char>(got), static_cast<unsigned char>(c.out)) << c.name;
  }
}

TEST_F(OemAnsiTest, RussianCodePagesConvertCyrillic) {
  platform::SetTestLanguage("ru_RU.UTF-8");
  engine::StartEngine();  // the code pages are chosen from the language at start
  ASSERT_TRUE(platform::RussianCodePages());
  std::string ansi;
  for (int b = 0xC0; b <= 0xFF; ++b) ansi += static_cast<char>(b);  // 1251 A..ya
  ansi += "\xA8\xB8";                                               // Yo, yo
  // Under the Russian pages the 1251 capitals map from 0x80, lower case starts at 0xA0 and er
  // jumps to 0xE0, and the round trip returns the input.
  std::string oem = engine::AnsiToOemStr(ansi);
  EXPECT_EQ(static_cast<unsigned char>(oem[0]), 0x80);   // A
  EXPECT_EQ(static_cast<unsigned char>(oem[32]), 0xA0);  // a
  EXPECT_EQ(static_cast<unsigned char>(oem[48]), 0xE0);  // er
  EXPECT_EQ(static_cast<unsigned char>(oem[64]), 0xF0);  // Yo
  EXPECT_EQ(static_cast<unsigned char>(oem[65]), 0xF1);  // yo
  EXPECT_EQ(engine::OemToAnsiStr(oem), ansi);
  platform::SetTestLanguage("en_US.UTF-8");
  // The Western pages return only after StartEngine runs again under en_US, when 0x80 converts
  // back to the 437 C-cedilla.
  engine::StartEngine();
  EXPECT_FALSE(platform::RussianCodePages());
  EXPECT_EQ(engine::OemToAnsiStr("\x80"), "\xC7");  // 437 C-cedilla again
  platform::ClearTestLanguage();
}

}  // namespace
