// The engine's string routines: trimming, upper-casing, counting and finding occurrences,
// taking out whole words, right-aligned integers.
#include "engine/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/engine_fixture.h"

namespace {

using StringsTest = testing_support::EngineTest;

// Control bytes count as blanks at either end, so 0x01 and 0x1F are stripped along with tab and
// line ends. Bytes from 0x80 are kept by trimming, and UpperStr changes only the ASCII letters,
// leaving the two high bytes at the end as they were.
TEST_F(StringsTest, TrimsRemoveControlsAndBlanksButNotHighBytes) {
  EXPECT_EQ(engine::RTrim("ab \t\r\n\x01"), "ab");
  EXPECT_EQ(engine::LTrim("\x1F \tab "), "ab ");
  EXPECT_EQ(engine::AllTrim("  a b  "), "a b");
  EXPECT_EQ(engine::AllTrim("\xA0x\xFF"), "\xA0x\xFF");  // bytes from 0x80 are text
  EXPECT_EQ(engine::AllTrim(" \t "), "");
  std::string s = "abc xyz\x82\x81";
  engine::UpperStr(s);
  EXPECT_EQ(s, "ABC XYZ\x82\x81");
}

struct CountCase {
  const char* sub;
  const char* s;
  int expected;
  const char* name;
};

// The search resumes after each match, so "aa" is found twice in "aaaa" and "aba" only once in
// "ababa". An empty pattern counts 0 rather than matching at every position. Note the argument
// order: pattern first, text second.
TEST_F(StringsTest, CountSubStrCountsNonOverlapping) {
  const CountCase cases[] = {
      {"aa", "aaaa", 2, "two_in_four"},
      {"aa", "aaa", 1, "no_overlap"},
      {"aba", "ababa", 1, "overlap_not_counted"},
      {"a", "banana", 3, "single_character"},
      {"ab", "xabyab", 2, "spread"},
      {"", "abc", 0, "empty_sub"},
      {"a", "", 0, "empty_text"},
      {"abcd", "abc", 0, "sub_longer"},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(engine::CountSubStr(c.sub, c.s), c.expected) << c.name;
  }
}

struct NthCase {
  int n;
  const char* sub;
  const char* s;
  int expected;
  const char* name;
};

// NthPos returns a 1-based position, or 0 when there is no nth occurrence. Unlike CountSubStr it
// steps one character past each match start, so "aa" is found at 1, 2 and 3 in "aaaa". A negative
// n counts from the right: -1 gives 3 and -3 gives 1. An n of 0, an empty pattern or an empty text
// each give 0.
TEST_F(StringsTest, NthPosFindsOverlappingOccurrencesFromEitherEnd) {
  const NthCase cases[] = {
      {1, "aa", "aaaa", 1, "first"},
      {2, "aa", "aaaa", 2, "second_overlaps_first"},
      {3, "aa", "aaaa", 3, "third"},
      {4, "aa", "aaaa", 0, "too_few"},
      {-1, "aa", "aaaa", 3, "last"},
      {-3, "aa", "aaaa", 1, "third_from_right"},
      {-1, "ab", "abcab", 4, "last_of_two"},
      {-2, "ab", "abcab", 1, "second_from_right"},
      {-3, "ab", "abcab", 0, "too_few_from_right"},
      {2, "b", "abcab", 5, "single_character"},
      {0, "a", "aaa", 0, "n_zero"},
      {1, "", "aaa", 0, "empty_sub"},
      {1, "a", "", 0, "empty_text"},
      {1, "abc", "ab", 0, "sub_longer"},
  };
  for (const NthCase& c : cases) {
    EXPECT_EQ(engine::NthPos(c.n, c.sub, c.s), c.expected) << c.name;
  }
}

struct WordCase {
  const char* word;
  const char* s;
  const char* result;
  bool removed;
  const char* name;
};

// The word is passed with its leading blank. The whole text comes back upper-cased and trimmed
// even when nothing was removed, as the empty_word case shows with " abc " turning into "ABC". A
// match counts only where the word ends there, so a following letter or underscore keeps it while
// a comma does not. The return value tells whether anything was removed.
TEST_F(StringsTest, ExtractWordRemovesWholeWordsOnly) {
  const WordCase cases[] = {
      {" EXCLUSIVE", "exam.dbf exclusive alias q", "EXAM.DBF ALIAS Q", true, "between_words"},
      {" EXCLUSIVE", "exam.dbf EXCLUSIVE", "EXAM.DBF", true, "at_the_end"},
      {" EXCLUSIVE", "exam.dbf EXCLUSIVELY", "EXAM.DBF EXCLUSIVELY", false, "longer_word_kept"},
      {" EXCLUSIVE", "exam.dbf EXCLUSIVE_X", "EXAM.DBF EXCLUSIVE_X", false, "underscore_continues"},
      {" NEW", "a NEW b NEW", "A B", true, "every_occurrence"},
      {" NEW", "a NEW,b", "A,B", true, "followed_by_punctuation"},
      {"", " abc ", "ABC", false, "empty_word"},
  };
  for (const WordCase& c : cases) {
    std::string s = c.s;
    EXPECT_EQ(engine::ExtractWord(c.word, s), c.removed) << c.name;
    EXPECT_EQ(s, c.result) << c.name;
  }
}

// Shorter numbers are padded with leading blanks up to the width, and longer ones are never cut.
// INT32_MIN takes eleven characters, so a width of 12 adds exactly one blank.
TEST_F(StringsTest, IntToStrWRightAligns) {
  EXPECT_EQ(engine::IntToStrW(5, 3), "  5");
  EXPECT_EQ(engine::IntToStrW(-12, 0), "-12");
  EXPECT_EQ(engine::IntToStrW(12345, 3), "12345");
  EXPECT_EQ(engine::IntToStrW(INT32_MIN, 12), " -2147483648");
}

}  // namespace
