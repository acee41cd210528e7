// INI profile files: reading sections, keys and values, writes that change only their lines,
// Unicode files, name rules, the profile folder, failed and killed writes, and concurrent writers.
#include "platform/core/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/code_pages.h"
#include "platform/core/dos_error.h"
#include "platform/core/file.h"
#include "platform/core/language.h"
#include "platform/core/paths.h"
#include "tests/support/fifo.h"
#include "tests/support/processes.h"
#include "tests/support/profile_env.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using testing_support::ChildProcesses;
using testing_support::Pipe;
using testing_support::ProfileEnv;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Each test gets its own profile folder and program path, and an English user (ANSI is code
// page 1252) unless it sets another language.
class ProfileTest : public ::testing::Test {
 protected:
  // ChooseCodePages reads the language, so it follows every SetTestLanguage; the destructor clears
  // the language and chooses again, so the next test starts from the environment's code pages.
  ProfileTest() {
    SetTestLanguage("en_US.UTF-8");
    ChooseCodePages();
  }
  ~ProfileTest() override {
    ClearTestLanguage();
    ChooseCodePages();
  }

  TempDir dir_;
  // Members are built in declaration order, so dir_ exists before its subfolders are given to
  // ProfileEnv.
  ProfileEnv profile_env_{dir_ / "config", dir_ / "prog"};
};

bool Exists(const std::string& path) { return PathExists(path); }

// The names in a folder.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  // The order of directory_iterator is unspecified; collecting the names into a set makes the
  // comparison independent of it.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A text with embedded NUL bytes, from a literal.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the literal's final NUL, so N - 1 keeps every embedded NUL and drops only that one:
  // Bytes("A\0") has N = 3 and gives two bytes.
  return std::string(text, N - 1);
}

// 2000 bytes, well past the 1023 bytes a read keeps of a value.
const std::string kLongValue(2000, 'v');

// CRLF and bare LF line ends, a section repeated in other case, a bracketed name with blanks
// inside, and a last line with no end, so one file serves every read case below.
const std::string kReadFile =
    "; settings\r\n"
    "[Main]\r\n"
    "Name = Value with blanks   \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "Empty=\r\n"
    "Dup=first\r\n"
    "DUP=second\r\n"
    "Eq=a=b\r\n"
    "Long=" +
    kLongValue +
    "\r\n"
    "no equals sign here\r\n"
    "\r\n"
    "[main]\r\n"
    "Later=from the second Main\r\n"
    "Dup=third\r\n"
    "[  Spaced Out  ]\n"
    "  key two  =  2\n"
    "\tTabbed\t=\tt\t\n"
    "[Other]\r\n"
    "Name=other";  // no line end at the end of the file

struct ReadCase {
  const char* name;
  const char* section;
  const char* key;
  const char* def;
  std::string expected;
};

// The first case lists key Name, the second value wins over none of these; the two calls after the
// loop show a missing file and a folder both give the default rather than failing.
TEST_F(ProfileTest, ReadsValuesAsWindowsProfilesDo) {
  std::string file = dir_ / "read.ini";
  WriteFileBytes(file, kReadFile);
  const ReadCase cases[] = {
      {"section and key ignore letter case", "MAIN", "name", "d", "Value with blanks"},
      {"blanks around names are trimmed", "Spaced Out", "key two", "d", "2"},
      {"tabs around names and values are trimmed", "spaced out", "tabbed", "d", "t"},
      {"double quotes are stripped once", "Main", "Quoted", "d", "  padded  "},
      {"single quotes are stripped", "Main", "Single", "d", "x"},
      {"unmatched quotes stay", "Main", "Mismatch", "d", "\"abc'"},
      {"an empty value is not the default", "Main", "Empty", "d", ""},
      {"the first duplicate key wins", "Main", "Dup", "d", "first"},
      {"a repeated section is searched too", "Main", "Later", "d", "from the second Main"},
      {"equals signs in the value stay", "Main", "Eq", "d", "a=b"},
      {"a value is cut at 1023 bytes", "Main", "Long", "d", kLongValue.substr(0, 1023)},
      {"a missing key gives the default", "Main", "Nope", "dflt", "dflt"},
      {"a missing section gives the default", "Nope", "Name", "dflt", "dflt"},
      {"a line without = is no key", "Main", "no equals sign here", "dflt", "dflt"},
      {"a comment is no section", "; settings", "Name", "dflt", "dflt"},
      {"the last line without a line end", "Other", "Name", "d", "other"},
      {"a lookup name with blanks is trimmed", " Other ", " Name ", "d", "other"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ReadProfileString(file, c.section, c.key, c.def), c.expected) << c.name;
  }
  EXPECT_EQ(ReadProfileString(dir_ / "missing.ini", "Main", "Name", "dflt"), "dflt");
  EXPECT_EQ(ReadProfileString(dir_.path(), "Main", "Name", "dflt"), "dflt") << "a folder";
}

// A profile that is no regular file, or one longer than 16 MiB (a hole makes it long without
// taking the disk), is not read: a read gives the default at once and a write is refused and
// leaves it as it was. A FIFO never holds the reader.
TEST_F(ProfileTest, OnlyARegularFileOfAtMost16MiBIsRead) {
  // The FIFO never gets a writer; the read must still return, and with the default.
  const std::string fifo = dir_ / "fifo.ini";
  ASSERT_TRUE(testing_support::MakeFifo(fifo));
  std::string read;
  EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(
      fifo, [&] { read = ReadProfileString(fifo, "S", "k", "dflt"); }));
  EXPECT_EQ(read, "dflt");
  EXPECT_FALSE(WriteProfileString(fifo, "S", "k", "v"));

  const std::string head = "[S]\r\nk=v\r\n";
  const std::string whole = dir_ / "whole.ini";
  const std::string longer = dir_ / "longer.ini";
  for (const std::string& file : {whole, longer}) WriteFileBytes(file, head);
  // resize_file extends the file with a hole, so it reaches exactly 16 << 20 = 16777216 bytes
  // without using that much disk; at that size the file is still read.
  std::filesystem::resize_file(whole, uintmax_t{16} << 20);
  // One byte more, 16777217, makes the read give the default and the write fail.
  std::filesystem::resize_file(longer, (uintmax_t{16} << 20) + 1);
  EXPECT_EQ(ReadProfileString(whole, "S", "k", "dflt"), "v");
  EXPECT_EQ(ReadProfileString(longer, "S", "k", "dflt"), "dflt");
  EXPECT_FALSE(WriteProfileString(longer, "S", "k", "w"));
  // The unchanged size and first bytes show that the refused write left the file alone.
  EXPECT_EQ(std::filesystem::file_size(longer), (uintmax_t{16} << 20) + 1);
  EXPECT_EQ(ReadFileBytes(longer).substr(0, head.size()), head);
}

// With no section, every section name comes back once, each followed by a NUL, in first-seen order
// and first spelling, so [main] adds nothing. With no key, the keys of every copy of the section
// come back once each: Dup appears once although DUP and a later Dup exist.
TEST_F(ProfileTest, NullSectionOrKeyListsNames) {
  std::string file = dir_ / "read.ini";
  WriteFileBytes(file, kReadFile);
  EXPECT_EQ(ReadProfileString(file, std::nullopt, std::nullopt, "d"),
            Bytes("Main\0Spaced Out\0Other\0"));
  EXPECT_EQ(ReadProfileString(file, "main", std::nullopt, "d"),
            Bytes("Name\0Quoted\0Single\0Mismatch\0Empty\0Dup\0Eq\0Long\0Later\0"));
  // A missing section with no key gives an empty list, not the default.
  EXPECT_EQ(ReadProfileString(file, "Nope", std::nullopt, "d"), "");

  // Entries keep file order across the copies of the section: Dup at index 5 holds the first
  // value, and index 8 is Later from the [main] copy.
  std::vector<ProfileEntry> entries = ReadProfileSection(file, "MAIN");
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[5].key, "Dup");
  EXPECT_EQ(entries[5].value, "first");
  EXPECT_EQ(entries[8].value, "from the second Main");
  EXPECT_TRUE(ReadProfileSection(dir_ / "missing.ini", "Main").empty());
}

struct WriteCase {
  const char* name;
  std::string before;
  std::optional<std::string> section;
  std::optional<std::string> key;
  std::optional<std::string> value;
  std::string after;
};

TEST_F(ProfileTest, WritesChangeOnlyTheirLines) {
  // Bare LF and CRLF ends, a comment before any section, and blanks around a key and value, so
  // each case shows which bytes a write keeps.
  const std::string base = "; top\n[A]\r\nx = 1 \r\nY=2\n\n[B]\r\nz=3\r\n";
  // A replaced line becomes name=value with CRLF and the file's spelling of the key; a new key
  // goes after the section's last key line, before its blank line; a new section follows a blank
  // CRLF line; erasing a section also removes the blank line after it.
  const WriteCase cases[] = {
      {"a key is replaced in place, its spelling kept", base, "a", "X", "9",
       "; top\n[A]\r\nx=9\r\nY=2\n\n[B]\r\nz=3\r\n"},
      {"a new key goes after the section's last line", base, "A", "New", "n",
       "; top\n[A]\r\nx = 1 \r\nY=2\nNew=n\r\n\n[B]\r\nz=3\r\n"},
      {"a new section goes at the end", base, "C", "k", "v", base + "\r\n[C]\r\nk=v\r\n"},
      {"a missing last line end is added", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"a null value erases the key", base, "A", "x", std::nullopt,
       "; top\n[A]\r\nY=2\n\n[B]\r\nz=3\r\n"},
      {"a null key erases the section", base, "a", std::nullopt, std::nullopt,
       "; top\n[B]\r\nz=3\r\n"},
      {"every copy of a repeated section goes", "[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=2\r\n", "A",
       std::nullopt, std::nullopt, "[B]\r\n"},
      {"an unchanged value rewrites nothing", base, "A", "Y", "2", base},
      {"erasing a missing key changes nothing", base, "A", "nope", std::nullopt, base},
      {"a null section does nothing", base, std::nullopt, "x", "5", base},
      {"blanks at the ends are kept by quotes", base, "B", "z", " 3 ",
       "; top\n[A]\r\nx = 1 \r\nY=2\n\n[B]\r\nz=\" 3 \"\r\n"},
      {"a quoted value is quoted again", base, "B", "z", "'q'",
       "; top\n[A]\r\nx = 1 \r\nY=2\n\n[B]\r\nz=\"'q'\"\r\n"},
      {"the first write creates the file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
  };
  int n = 0;
  for (const WriteCase& c : cases) {
    std::string file = dir_ / ("w" + std::to_string(n++) + ".ini");
    // An empty before leaves the file missing, so the last case shows the first write creating it.
    if (!c.before.empty()) WriteFileBytes(file, c.before);
    // Starting at -1 lets the check below prove that the call set the code to 0.
    int code = -1;
    EXPECT_TRUE(WriteProfileString(file, c.section, c.key, c.value, &code)) << c.name;
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(ReadFileBytes(file), c.after) << c.name;
    // Only a case with all three parts set writes a value that can be read back.
    if (c.section && c.key && c.value) {
      EXPECT_EQ(ReadProfileString(file, *c.section, *c.key, "d"), *c.value) << c.name;
    }
  }
}

TEST_F(ProfileTest, ValuesReadBackAsWritten) {
  std::string file = dir_ / "round.ini";
  // Each value is written and read back; blanks at the ends and quote characters must survive, so
  // the writer has to quote wherever a read would otherwise strip, as the " 3 " and 'q' cases
  // above show.
  for (std::string value :
       {"  both ends  ", "\"quoted\"", "'", "\"", "''", "a \"mid\" b", "", "\xE4\xF6\xFC ansi"}) {
    ASSERT_TRUE(WriteProfileString(file, "S", "k", value));
    EXPECT_EQ(ReadProfileString(file, "S", "k", "d"), value);
  }
}

struct CaseFoldCase {
  const char* language;
  std::string stored, asked;  // two spellings of a name, in the ANSI code page
  bool same;
};

// Letter case is folded in the ANSI code page of the current language, so a pair of byte strings
// may match under one language and not under another. Each case stores one spelling, then reads,
// writes and erases with the other.
TEST_F(ProfileTest, NamesIgnoreTheCaseOfTheCodePagesLetters) {
  const CaseFoldCase cases[] = {
      {"en_US.UTF-8", "R\xE9glages", "R\xC9GLAGES", true},            // Réglages
      {"en_US.UTF-8", "\xC0\xDE", "\xE0\xFE", true},                  // Àþ
      {"en_US.UTF-8", "\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},  // ŠŒŽŸ
      {"en_US.UTF-8", "\xD7", "\xF7", false},                         // × and ÷ are no letters
      {"en_US.UTF-8", "\xDF", "\xFF", false},                         // ß and ÿ are two letters
      {"ru_RU.UTF-8", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xEF\xD0\xC8\xC2\xC5\xD2", true},  // Привет
      {"ru_RU.UTF-8", "\xD7\xDF", "\xF7\xFF", true},                          // Чя in 1251
      {"ru_RU.UTF-8", "\xA8\xA1\xA5\x80\x8F", "\xB8\xA2\xB4\x90\x9F", true},  // ЁЎҐЂЏ
      {"ru_RU.UTF-8", "\xC0", "a", false},  // Cyrillic А is not Latin a
  };
  int n = 0;
  for (const CaseFoldCase& c : cases) {
    SetTestLanguage(c.language);
    ChooseCodePages();
    std::string file = dir_ / ("case" + std::to_string(n++) + ".ini");
    // The label holds the raw bytes, only to name the case in a failure message.
    std::string label = std::string(c.language) + " " + c.stored + "/" + c.asked;
    WriteFileBytes(file, "[" + c.stored + "]\r\n" + c.stored + "=1\r\n");
    EXPECT_EQ(ReadProfileString(file, c.asked, c.stored, "d"), c.same ? "1" : "d") << label;
    EXPECT_EQ(ReadProfileString(file, c.stored, c.asked, "d"), c.same ? "1" : "d") << label;
    // When the spellings fold together, the existing line is replaced and the stored spelling
    // kept; otherwise a new section in the asked spelling is added, so the bytes are checked only
    // for matching pairs.
    ASSERT_TRUE(WriteProfileString(file, c.asked, c.asked, "2")) << label;
    if (c.same) {
      EXPECT_EQ(ReadFileBytes(file), "[" + c.stored + "]\r\n" + c.stored + "=2\r\n") << label;
    }
    // Erasing with the asked spelling removes the stored section only when the names fold
    // together; otherwise that section alone stays, listed with its NUL.
    ASSERT_TRUE(WriteProfileString(file, c.asked, std::nullopt, std::nullopt)) << label;
    EXPECT_EQ(ReadProfileString(file, std::nullopt, std::nullopt, "d"),
              c.same ? "" : c.stored + '\0')
        << label;
  }
}

// A text in one of the Unicode forms of a profile file, with its byte-order mark.
enum class Form { kUtf8, kUtf16Le, kUtf16Be };

// Produces a profile file's bytes on the test side: the byte-order mark of the form, then the text
// as UTF-8 or as UTF-16 units in the chosen byte order.
std::string Encode(const std::u16string& text, Form form) {
  std::string out;
  if (form == Form::kUtf8) {
    out = "\xEF\xBB\xBF";
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      // A high surrogate joins the next unit into one code point, so the text must hold whole
      // pairs: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      if (c >= 0xD800 && c < 0xDC00) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        // Two bytes below 0x800: 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
      } else if (c < 0x10000) {
        out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
      } else {
        out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
      }
    }
    return out;
  }
  bool big = form == Form::kUtf16Be;
  out = big ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    // Each UTF-16 unit, surrogate halves included, is split into its high and low byte; big endian
    // writes the high byte first.
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big ? hi : lo;
    out += big ? lo : hi;
  }
  return out;
}

const struct {
  const char* name;
  Form form;
} kForms[] = {{"UTF-8", Form::kUtf8}, {"UTF-16 LE", Form::kUtf16Le}, {"UTF-16 BE", Form::kUtf16Be}};

// Latin, CJK, a character beyond U+FFFF (a surrogate pair in UTF-16), Cyrillic, a bare LF line end
// and a last line with no end.
const std::u16string kUnicodeFile =
    u"; r\u00E9glages \u65E5\u672C\r\n"
    u"[R\u00E9glages]\r\n"
    u"Nom = Zo\u00EB\r\n"
    u"Japanese=\u65E5\u672C \U0001F600\r\n"
    u"\r\n"
    u"[Other]\n"
    u"Cyrillic=\u041F\u0440\u0438\r\n"
    u"k=v";

TEST_F(ProfileTest, UnicodeFilesReadInTheAnsiCodePage) {
  for (const auto& f : kForms) {
    std::string file = dir_ / "u.ini";
    WriteFileBytes(file, Encode(kUnicodeFile, f.form));
    SetTestLanguage("en_US.UTF-8");
    ChooseCodePages();
    EXPECT_EQ(ReadProfileString(file, "r\xC9GLAGES", "nom", "d"), "Zo\xEB") << f.name;
    EXPECT_EQ(ReadProfileString(file, "R\xE9glages", "Japanese", "d"), "?? ?") << f.name;
    EXPECT_EQ(ReadProfileString(file, "Other", "Cyrillic", "d"), "???") << f.name;
    EXPECT_EQ(ReadProfileString(file, "Other", "k", "d"), "v") << f.name;
    EXPECT_EQ(ReadProfileString(file, std::nullopt, std::nullopt, "d"),
              Bytes("R\xE9glages\0Other\0"))
        << f.name;
    std::vector<ProfileEntry> entries = ReadProfileSection(file, "R\xE9glages");
    ASSERT_EQ(entries.size(), 2u) << f.name;
    EXPECT_EQ(entries[0].key, "Nom");
    EXPECT_EQ(entries[0].value, "Zo\xEB");
    SetTestLanguage("ru_RU.UTF-8");
    ChooseCodePages();
    EXPECT_EQ(ReadProfileString(file, "other", "CYRILLIC", "d"), "\xCF\xF0\xE8") << f.name;
    EXPECT_EQ(ReadProfileString(file, std::nullopt, std::nullopt, "d"), Bytes("R?glages\0Other\0"))
        << f.name;
  }
}

// A name listed with "?" for a character the code page lacks, or for bytes that are no UTF-8,
// finds its section or key again, for reading and for writing in place.
TEST_F(ProfileTest, NamesListedWithQuestionMarksFindTheirLinesAgain) {
  SetTestLanguage("en_US.UTF-8");
  ChooseCodePages();
  const std::string file = dir_ / "u.ini";
  // The file is marked UTF-8; its section name holds two characters that code page 1252 lacks, and
  // its key holds the byte 0xBF, which is no valid UTF-8 on its own.
  WriteFileBytes(file, "\xEF\xBB\xBF[\xCE\xB1\xCE\xB2]\r\nk\xBF=v\r\n");
  EXPECT_EQ(ReadProfileString(file, std::nullopt, std::nullopt, "d"), Bytes("??\0"));
  EXPECT_EQ(ReadProfileString(file, "??", std::nullopt, "d"), Bytes("k?\0"));
  // "K?" matches the listed "k?" regardless of case, and its '?' stands for the byte that could
  // not be converted.
  EXPECT_EQ(ReadProfileString(file, "??", "K?", "d"), "v");
  ASSERT_EQ(ReadProfileSection(file, "??").size(), 1u);
  ASSERT_TRUE(WriteProfileString(file, "??", "k?", "w"));
  // Only the value changes; the name bytes, the invalid one included, stay as they were in the
  // file.
  EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB\xBF[\xCE\xB1\xCE\xB2]\r\nk\xBF=w\r\n");
}

// Values given in ANSI are stored in the file's own form with its mark kept; a new section follows
// a blank CRLF line, as in an ANSI file.
TEST_F(ProfileTest, WritesKeepTheUnicodeFormAndMark) {
  for (const auto& f : kForms) {
    std::string file = dir_ / "u.ini";
    WriteFileBytes(file, Encode(kUnicodeFile, f.form));
    ASSERT_TRUE(WriteProfileString(file, "R\xE9glages", "Nom", "\xC9t\xE9")) << f.name;
    ASSERT_TRUE(WriteProfileString(file, "OTHER", "Cyrillic", std::nullopt)) << f.name;
    // The byte 0x80 is the euro sign in code page 1252, which is why the expected file holds
    // U+20AC.
    ASSERT_TRUE(WriteProfileString(file, "Other", "New", "\x80 5")) << f.name;
    ASSERT_TRUE(WriteProfileSection(file, "L\xFC", {{"a", "\xE4"}})) << f.name;
    ASSERT_TRUE(WriteProfileString(file, "R\xE9glages", "Japanese", "?? ?")) << f.name;
    const std::u16string after =
        u"; r\u00E9glages \u65E5\u672C\r\n"
        u"[R\u00E9glages]\r\n"
        u"Nom=\u00C9t\u00E9\r\n"
        u"Japanese=?? ?\r\n"
        u"\r\n"
        u"[Other]\n"
        u"k=v\r\n"
        u"New=\u20AC 5\r\n"
        u"\r\n"
        u"[L\u00FC]\r\n"
        u"a=\u00E4\r\n";
    EXPECT_EQ(ReadFileBytes(file), Encode(after, f.form)) << f.name;
    EXPECT_EQ(ReadProfileString(file, "R\xE9glages", "Nom", "d"), "\xC9t\xE9") << f.name;

    // Untouched lines keep characters the code page lacks; erasing everything keeps the mark.
    WriteFileBytes(file, Encode(kUnicodeFile, f.form));
    ASSERT_TRUE(WriteProfileString(file, "Other", "k", "w")) << f.name;
    std::u16string changed = kUnicodeFile;
    // Only the changed line is re-encoded: CJK characters and the surrogate pair on other lines
    // survive although the code page lacks them, and the missing last line end is added.
    changed.back() = u'w';
    EXPECT_EQ(ReadFileBytes(file), Encode(changed + u"\r\n", f.form)) << f.name;
    ASSERT_TRUE(WriteProfileString(file, "R\xE9glages", std::nullopt, std::nullopt)) << f.name;
    ASSERT_TRUE(WriteProfileString(file, "Other", std::nullopt, std::nullopt)) << f.name;
    // With both sections erased, the leading comment line remains, still with the mark.
    EXPECT_EQ(ReadFileBytes(file), Encode(u"; r\u00E9glages \u65E5\u672C\r\n", f.form)) << f.name;
  }
}

// Line breaks or NUL in a value, and keys holding '=' or a line break or starting with '[' or ';',
// could not be read back as the same key; each is refused through all three write calls, with
// kDosInvalidParameter, and the file stays untouched.
TEST_F(ProfileTest, UnstorableNamesAndValuesAreRefused) {
  std::string file = dir_ / "bad.ini";
  const std::string before = "[S]\r\nk=v\r\n";
  WriteFileBytes(file, before);
  struct Bad {
    const char* name;
    std::string section, key, value;
  } cases[] = {
      {"line feed in a value", "S", "k", "a\nb"},
      {"carriage return in a value", "S", "k", "a\rb"},
      {"NUL in a value", "S", "k", std::string("a\0b", 3)},
      {"equals sign in a key", "S", "a=b", "v"},
      {"key that reads as a section", "S", "[T]", "v"},
      {"key that reads as a comment", "S", ";k", "v"},
      {"line feed in a key", "S", "a\nb", "v"},
  };
  for (const Bad& c : cases) {
    int code = 0;
    EXPECT_FALSE(WriteProfileString(file, c.section, c.key, c.value, &code)) << c.name;
    EXPECT_EQ(code, kDosInvalidParameter) << c.name;
    EXPECT_FALSE(WriteProfileSection(file, c.section, {{c.key, c.value}})) << c.name;
    // One bad entry in a batch refuses the whole batch, the valid "fine" key included.
    EXPECT_FALSE(WriteProfileStrings(file, {{"S", "fine", "1"}, {c.section, c.key, c.value}}))
        << c.name << ": one bad key refuses the whole write";
  }
  EXPECT_EQ(ReadFileBytes(file), before);
}

// A section name runs from the first '[' to the last ']' of its line, so inner brackets belong to
// it and blanks after the last ']' are dropped: "[a]b] " gives "a]b".
TEST_F(ProfileTest, SectionNamesHoldingBracketsReadToTheLastBracket) {
  std::string file = dir_ / "brackets.ini";
  WriteFileBytes(file, "[Plain]  \r\nk=plain\r\n[Net [core]]\r\nk=net\r\n[a]b] \r\nk=ab\r\n");
  EXPECT_EQ(ReadProfileString(file, std::nullopt, std::nullopt, "d"),
            Bytes("Plain\0Net [core]\0a]b\0"));
  // A new section is written as its name in one pair of brackets, which reads back whole because
  // the last ']' ends it; cases with no line name sections that already exist and are only
  // updated.
  const struct {
    const char* section;
    const char* line;  // the section line a new section is written as
  } cases[] = {
      {"Net [core]", nullptr}, {"a]b", nullptr},       {"Routing [OSPF]", "[Routing [OSPF]]"},
      {"x]", "[x]]"},          {"[y", "[[y]"},         {"]", "[]]"},
      {"[z]", "[[z]]"},        {"m] ; n", "[m] ; n]"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteProfileString(file, c.section, "k", std::string("new ") + c.section))
        << c.section;
    if (c.line) {
      EXPECT_NE(ReadFileBytes(file).find(std::string("\r\n") + c.line + "\r\nk=new"),
                std::string::npos)
          << c.section;
    }
  }
  for (const auto& c : cases) {
    EXPECT_EQ(ReadProfileString(file, c.section, "k", "d"), std::string("new ") + c.section)
        << c.section;
  }
  EXPECT_EQ(ReadProfileString(file, "Plain", "k", "d"), "plain");
  // "Net [core" is no prefix match for "Net [core]", so the default comes back.
  EXPECT_EQ(ReadProfileString(file, "Net [core", "k", "d"), "d");
}

// The changes of the file under test: counted, and the one numbered `failing` (from 1) fails.
int g_failing = 0;
int g_seen = 0;
// Changes to any other file pass with 0; the change to many.ini numbered g_failing, counting from
// 1, gets EIO.
int FailNth(TFileChange, const std::string& path) {
  if (path.find("many.ini") == std::string::npos) return 0;
  return ++g_seen == g_failing ? EIO : 0;
}

TEST_F(ProfileTest, SeveralKeysGoInOneWholeWrite) {
  ASSERT_EQ(mkdir((dir_ / "m").c_str(), 0755), 0);
  std::string file = dir_ / "m/many.ini";
  const std::string before = "[A]\r\nx=1\r\n";
  const std::vector<ProfileValue> values = {
      {"A", "x", "2"}, {"B", "y", "3"}, {"a", "X", "4"}, {"C", "z", "5"}};
  // "a"/"X" matches A/x, and as the later value its 4 replaces the 2; B and C are new sections
  // added in order.
  const std::string after = "[A]\r\nx=4\r\n\r\n[B]\r\ny=3\r\n\r\n[C]\r\nz=5\r\n";
  // Each round fails the next change by number, until a round finishes with fewer changes than
  // that number; so every change of the write is failed once, and each failure must leave the old
  // bytes and no other file in the folder.
  for (g_failing = 1;; ++g_failing) {
    SCOPED_TRACE(g_failing);
    WriteFileBytes(file, before);
    g_seen = 0;
    SetFileChangeHook(&FailNth);
    int code = 0;
    const bool ok = WriteProfileStrings(file, values, &code);
    SetFileChangeHook(nullptr);
    // g_seen reaches g_failing only when the hook was asked that many times, so only then was the
    // error injected.
    const bool failed = g_seen >= g_failing;
    EXPECT_EQ(ok, !failed);
    // An I/O error of a change is a write error.
    EXPECT_EQ(code, failed ? kDosWriteError : 0);
    EXPECT_EQ(ReadFileBytes(file), failed ? before : after);
    EXPECT_EQ(Listing(dir_ / "m"), std::set<std::string>{"many.ini"});
    if (!failed) break;
  }
  // The inode is kept to show that writing the same values again does not replace the file.
  struct stat old {};
  ASSERT_EQ(stat(file.c_str(), &old), 0);
  EXPECT_TRUE(WriteProfileStrings(file, values)) << "the same values again";
  struct stat now {};
  ASSERT_EQ(stat(file.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino) << "a write that changes nothing writes nothing";
}

TEST_F(ProfileTest, BareNamesLiveInTheProfileFolder) {
  // Bare names go into practice-exam under the fixture's config folder; a name holding a backslash
  // becomes a relative path with '/' and stays out of that folder, and an absolute path is kept.
  EXPECT_EQ(ProfileDir(), dir_ / "config/practice-exam/");
  EXPECT_EQ(ProfilePath("12345.ini"), dir_ / "config/practice-exam/12345.ini");
  EXPECT_EQ(ProfilePath("sub\\x.ini"), "sub/x.ini");
  EXPECT_EQ(ProfilePath("/abs/x.ini"), "/abs/x.ini");

  ASSERT_TRUE(WriteProfileString("12345.ini", "Scores", "Total", "7"));
  EXPECT_EQ(ReadFileBytes(dir_ / "config/practice-exam/12345.ini"), "[Scores]\r\nTotal=7\r\n");
  EXPECT_EQ(ReadProfileString("12345.ini", "scores", "total", "d"), "7");

  // A relative XDG_CONFIG_HOME is treated like an unset one: both give .config under HOME.
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", dir_.path().c_str(), 1);
  EXPECT_EQ(ProfileDir(), dir_ / ".config/practice-exam/");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ProfileDir(), dir_ / ".config/practice-exam/");
  // HOME is put back by hand, since the test changed it.
  setenv("HOME", home.c_str(), 1);
}

TEST_F(ProfileTest, ErasingAMissingFileSucceedsQuietly) {
  // A missing file in an existing folder, in a missing folder, and a bare name whose profile
  // folder does not exist yet: each erase succeeds and creates nothing at all.
  ASSERT_EQ(mkdir((dir_ / "empty").c_str(), 0755), 0);
  // "none.ini" is a bare name, so it falls in the profile folder, which the fixture has not made.
  for (std::string file :
       {dir_ / "empty/none.ini", dir_ / "nofolder/sub/none.ini", std::string("none.ini")}) {
    int code = -1;
    EXPECT_TRUE(WriteProfileString(file, "S", std::nullopt, std::nullopt, &code)) << file;
    EXPECT_EQ(code, 0) << file;
    EXPECT_TRUE(WriteProfileString(file, "S", "k", std::nullopt, &code)) << file;
    EXPECT_EQ(code, 0) << file;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "empty"));
  EXPECT_FALSE(Exists(dir_ / "nofolder"));
  EXPECT_FALSE(Exists(dir_ / "config"));
}

// After writes, erases and a section write, nothing but the profile may stay beside it; a bare
// name makes the profile folder holding only its file.
TEST_F(ProfileTest, WritesLeaveOnlyTheProfileFile) {
  ASSERT_EQ(mkdir((dir_ / "f").c_str(), 0755), 0);
  std::string file = dir_ / "f/p.ini";
  ASSERT_TRUE(WriteProfileString(file, "S", "k", "1"));
  ASSERT_TRUE(WriteProfileString(file, "S", "k", "2"));
  ASSERT_TRUE(WriteProfileString(file, "S", "gone", "x"));
  ASSERT_TRUE(WriteProfileString(file, "S", "gone", std::nullopt));
  ASSERT_TRUE(WriteProfileSection(file, "L", {{"a", "1"}}));
  ASSERT_TRUE(WriteProfileString(file, "L", std::nullopt, std::nullopt));
  EXPECT_EQ(ReadProfileString(file, "S", "k", "d"), "2");
  EXPECT_EQ(Listing(dir_ / "f"), std::set<std::string>{"p.ini"});
  ASSERT_TRUE(WriteProfileString("bare.ini", "S", "k", "v"));
  EXPECT_EQ(Listing(dir_ / "config/practice-exam"), std::set<std::string>{"bare.ini"});
}

TEST_F(ProfileTest, AWriteThatChangesNothingWritesNothing) {
  std::string file = dir_ / "same.ini";
  // Blanks around k and v and a quoted " x ": a read gives "v" and " x ", so writing those same
  // values must count as no change.
  const std::string before = "[S]\r\nk = v \r\nq=\" x \"\r\n[L]\r\na=1\r\n";
  WriteFileBytes(file, before);
  struct stat old {};
  ASSERT_EQ(stat(file.c_str(), &old), 0);
  EXPECT_TRUE(WriteProfileString(file, "s", "K", "v")) << "the same value in another spelling";
  EXPECT_TRUE(WriteProfileString(file, "S", "q", " x "));
  EXPECT_TRUE(WriteProfileString(file, "S", "none", std::nullopt));
  EXPECT_TRUE(WriteProfileString(file, "None", std::nullopt, std::nullopt));
  EXPECT_TRUE(WriteProfileSection(file, "L", {{"a", "1"}}));
  struct stat now {};
  ASSERT_EQ(stat(file.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino) << "the file was replaced";
  EXPECT_EQ(ReadFileBytes(file), before);
}

// A path through a regular file fails with kDosPathNotFound, and there even an erase fails, unlike
// an erase in a missing folder; a write into a missing folder fails without making it.
TEST_F(ProfileTest, FailedWriteReturnsFalseAndChangesNothing) {
  std::string plain = dir_ / "plain";
  WriteFileBytes(plain, "not a folder");
  int code = 0;
  EXPECT_FALSE(WriteProfileString(plain + "/x.ini", "S", "k", "v", &code));
  EXPECT_EQ(code, kDosPathNotFound);
  EXPECT_FALSE(WriteProfileSection(plain + "/x.ini", "S", {{"k", "v"}}));
  EXPECT_FALSE(WriteProfileString(plain + "/x.ini", "S", std::nullopt, std::nullopt))
      << "a path through a file is no missing folder";
  EXPECT_FALSE(WriteProfileString(dir_ / "nofolder/x.ini", "S", "k", "v"));
  EXPECT_EQ(ReadFileBytes(plain), "not a folder");
  EXPECT_FALSE(Exists(dir_ / "nofolder"));
}

// The write reaches the link's target, keeping its mode 0640 and the link itself, and clears the
// stale ".tmp" beside the target; a path that differs only in case updates the existing file.
TEST_F(ProfileTest, WritesKeepModeFollowLinksAndResolveCase) {
  ASSERT_EQ(mkdir((dir_ / "real").c_str(), 0755), 0);
  std::string target = dir_ / "real/target.ini";
  WriteFileBytes(target, "[S]\r\nk=old\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real/target.ini", (dir_ / "link.ini").c_str()), 0);
  // A temporary left by a killed writer must neither stop the write nor remain after it.
  WriteFileBytes(target + ".tmp", "stale temporary of a killed writer");

  ASSERT_TRUE(WriteProfileString(dir_ / "link.ini", "S", "k", "new"));
  struct stat st {};
  ASSERT_EQ(lstat((dir_ / "link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(target), "[S]\r\nk=new\r\n");
  EXPECT_FALSE(Exists(target + ".tmp"));

  // A name that differs only in case writes the existing file, not a second one.
  ASSERT_TRUE(WriteProfileString(dir_ / "REAL/TARGET.INI", "s", "K", "upper"));
  EXPECT_EQ(ReadFileBytes(target), "[S]\r\nk=upper\r\n");
  EXPECT_FALSE(Exists(dir_ / "REAL"));
}

// WriteProfileSection puts the new entries in place of the first copy, drops later copies ([a]
// here) and keeps the blank line after the section; writing the same section again leaves the
// bytes unchanged.
TEST_F(ProfileTest, SectionReplacementKeepsItsPlace) {
  std::string file = dir_ / "list.ini";
  WriteFileBytes(file, "[A]\r\nold=1\r\nother=2\r\n\r\n[B]\r\nb=1\r\n[a]\r\ndup=3\r\n");
  ASSERT_TRUE(WriteProfileSection(file, "A", {{"ItemCount", "2"}, {"Item0", "x"}, {"Item1", "y"}}));
  EXPECT_EQ(ReadFileBytes(file), "[A]\r\nItemCount=2\r\nItem0=x\r\nItem1=y\r\n\r\n[B]\r\nb=1\r\n");
  ASSERT_TRUE(WriteProfileSection(file, "New", {{"k", "v"}}));
  EXPECT_EQ(ReadProfileString(file, "new", "K", "d"), "v");
  std::string before = ReadFileBytes(file);
  ASSERT_TRUE(WriteProfileSection(file, "New", {{"k", "v"}}));
  EXPECT_EQ(ReadFileBytes(file), before);
}

// --- Large files -------------------------------------------------------------------------
//
// Sections of many keys, and names repeated many times in other letter cases: every call keeps
// the first spelling and value of a name, as it does in a short file. What such files cost in
// time is measured by bench/profile_bench.

constexpr int kMany = 30000;        // names in the reading test
constexpr int kManyCopies = 60000;  // copies of a name in the writing test

// `n` copies of `line(i)`, i from 0.
template <typename Line>
std::string Repeated(int n, Line line) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line(i);
  return out;
}

std::string Num(int i) { return std::to_string(i); }

// kMany names in a UTF-8 file and in an ANSI file, checking that every call keeps the first
// spelling and value of each name.
TEST_F(ProfileTest, ManyKeysAndRepeatedNamesReadAsTheFirstOfEach) {
  // Key names end with a letter of the code page's upper half, in ANSI and in UTF-8.
  const struct {
    const char* name;
    std::string mark, lower, upper;  // the file's mark; "clé" and "CLÉ" in its form
  } forms[] = {{"ANSI", "", "cl\xE9", "CL\xC9"},
               {"UTF-8", "\xEF\xBB\xBF", "cl\xC3\xA9", "CL\xC3\x89"}};
  // The expected names are always in the ANSI spelling, because reads convert a UTF-8 file to the
  // code page.
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    // [Keys] holds each key twice, the second in capitals; a later [KEYS] once more in small
    // letters, and one key of its own. Each of the sections S0 ... comes twice.
    const std::string file = dir_ / "many.ini";
    WriteFileBytes(
        file, f.mark + "[Keys]\r\n" +
                  Repeated(kMany,
                           [&](int i) {
                             return "Key" + Num(i) + f.lower + "=first " + Num(i) + "\r\nKEY" +
                                    Num(i) + f.upper + "=second\r\n";
                           }) +
                  "[other]\r\nx=1\r\n[KEYS]\r\n" +
                  Repeated(kMany, [&](int i) { return "key" + Num(i) + f.lower + "=third\r\n"; }) +
                  "Own=o\r\n" + Repeated(kMany, [](int i) {
                    return "[S" + Num(i) + "]\r\n[s" + Num(i) + "]\r\n";
                  }));
    // The first spelling of a key, in ANSI.
    auto key = [](int i) { return "Key" + Num(i) + "cl\xE9"; };
    // Sections are listed once each: Keys with [KEYS] folded into it, other, then each S<i> once
    // although [s<i>] follows it.
    EXPECT_EQ(ReadProfileString(file, std::nullopt, std::nullopt, "d"),
              Bytes("Keys\0other\0") + Repeated(kMany, [](int i) { return "S" + Num(i) + '\0'; }));
    // The keys of both copies fold together: KEY<i>CLÉ and the later key<i>clé add nothing, and
    // Own from the second copy comes last, giving kMany + 1 names.
    EXPECT_EQ(ReadProfileString(file, "kEyS", std::nullopt, "d"),
              Repeated(kMany, [&](int i) { return key(i) + '\0'; }) + Bytes("Own\0"));
    const std::vector<ProfileEntry> entries = ReadProfileSection(file, "KEYS");
    ASSERT_EQ(entries.size(), size_t{kMany} + 1);
    for (int i : {0, 1, kMany / 2, kMany - 1}) {
      EXPECT_EQ(entries[static_cast<size_t>(i)].key, key(i));
      EXPECT_EQ(entries[static_cast<size_t>(i)].value, "first " + Num(i));
    }
    EXPECT_EQ(entries.back().key, "Own");
    // A lookup in capitals finds the first value, not "second" or "third".
    EXPECT_EQ(ReadProfileString(file, "keys", "KEY" + Num(kMany - 1) + "CL\xC9", "d"),
              "first " + Num(kMany - 1));
    EXPECT_EQ(ReadProfileString(file, "Keys", "own", "d"), "o");
  }
}

struct LargeWriteCase {
  const char* name;
  std::string before;
  std::optional<std::string> section, key, value;  // one WriteProfileString, or, without a
  std::vector<ProfileEntry> entries;               // section, WriteProfileSection("rep")
  std::string after;
};

// Each case makes one write over a file with kManyCopies copies of a name and compares the whole
// result.
TEST_F(ProfileTest, WritesOverNamesRepeatedManyTimesTouchEveryCopy) {
  // A key repeated in many cases among others, and a section repeated between others.
  const std::string keys =
      "[K]\r\n" + Repeated(kManyCopies, [](int i) {
        // Every copy of dup and DUP comes with a distinct Keep key that erasing must leave in
        // place.
        return "dup=" + Num(i) + "\r\nDUP=x\r\nKeep" + Num(i) + "=" + Num(i) + "\r\n";
      });
  const std::string kept_keys = "[K]\r\n" + Repeated(kManyCopies, [](int i) {
                                  return "Keep" + Num(i) + "=" + Num(i) + "\r\n";
                                });
  const std::string sections = Repeated(kManyCopies, [](int i) {
    return std::string(i % 2 ? "[REP]" : "[rep]") + "\r\nr=" + Num(i) + "\r\n[Keep" + Num(i) +
           "]\r\nk=1\r\n";
  });
  const std::string kept_sections =
      Repeated(kManyCopies, [](int i) { return "[Keep" + Num(i) + "]\r\nk=1\r\n"; });
  // Setting DUP changes only the first copy, dup=0, keeping its spelling, and leaves every later
  // copy, DUP=x included; the replaced section keeps the spelling [rep] of copy 0.
  const LargeWriteCase cases[] = {
      {"erasing a key removes every copy", keys, "k", "Dup", std::nullopt, {}, kept_keys},
      {"a key set is its first copy",
       keys,
       "K",
       "DUP",
       "new",
       {},
       "[K]\r\ndup=new\r\n" + keys.substr(keys.find("DUP=x"))},
      {"erasing a section removes every copy",
       sections,
       "Rep",
       std::nullopt,
       std::nullopt,
       {},
       kept_sections},
      {"a replaced section keeps its first place, its copies go",
       sections,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {{"x", "1"}},
       "[rep]\r\nx=1\r\n" + kept_sections},
  };
  int n = 0;
  for (const LargeWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_ / ("large" + Num(n++) + ".ini");
    WriteFileBytes(file, c.before);
    if (c.section) {
      ASSERT_TRUE(WriteProfileString(file, c.section, c.key, c.value));
    } else {
      ASSERT_TRUE(WriteProfileSection(file, "Rep", c.entries));
    }
    // EXPECT_TRUE of a comparison is used so that a failure does not print two files of several
    // megabytes.
    EXPECT_TRUE(ReadFileBytes(file) == c.after) << "the file differs";
  }
}

// --- Several processes -------------------------------------------------------------------

// Reads `n` bytes; false when the pipe ends first.
bool ReadBytes(Pipe& pipe, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = 0;
    if (!pipe.Get(&c)) return false;
  }
  return true;
}

// A large file, so that each write takes many system calls; the value of S/K tells which of
// the writes produced it.
const std::string kPadding = [] {
  // 3000 lines of 64 to 68 bytes each, about 200 KB in all.
  std::string pad = "[Pad]\r\n";
  for (int i = 0; i < 3000; ++i)
    pad += "P" + std::to_string(i) + "=" + std::string(60, 'p') + "\r\n";
  return pad;
}();

const std::string kValuePrefix = kPadding + "\r\n[S]\r\nK=";

std::string ValueFor(int i) {
  // "v<i>:" lets IsWholeFile parse the writer's number back, followed by 500 copies of a letter
  // chosen from i % 26: ValueFor(27) is "v27:" and 500 'b'.
  return "v" + std::to_string(i) + ":" + std::string(500, 'a' + i % 26);
}
std::string FileFor(const std::string& value) { return kValuePrefix + value + "\r\n"; }

// True when `bytes` is the whole file of the old value or of one of the child's writes.
bool IsWholeFile(const std::string& bytes) {
  if (bytes == FileFor("old")) return true;
  if (bytes.compare(0, kValuePrefix.size(), kValuePrefix) != 0) return false;
  // The skipped byte is the 'v', and atoi stops at the ':'; rebuilding the whole file for that
  // number then catches any cut or mixed file.
  int i = std::atoi(bytes.c_str() + kValuePrefix.size() + 1);
  return bytes == FileFor(ValueFor(i));
}

// Each of the 60 rounds kills the child after 1 to 3 reported writes and 0 to 9 reads, at a
// different point; the file must always be the whole old or whole new version.
TEST_F(ProfileTest, KilledWriterLeavesOldOrNewFile) {
  std::string file = dir_ / "atomic.ini";
  WriteFileBytes(file, FileFor("old"));
  for (int attempt = 0; attempt < 60; ++attempt) {
    Pipe progress;
    ChildProcesses kids;
    // The child writes without end and reports each finished write with one byte; it returns 2 or
    // 3 only when a write or a report fails.
    const pid_t child = kids.Start(
        [&] {
          progress.CloseRead();
          for (int i = 0;; ++i) {
            if (!WriteProfileString(file, "S", "K", ValueFor(i))) return 2;
            if (!progress.Put(1)) return 3;
          }
        },
        60);
    // The parent keeps only the read end of the pipe.
    progress.CloseWrite();
    ASSERT_TRUE(ReadBytes(progress, 1 + attempt % 3));
    // Reading while the child writes moves the kill through its next write, and a reader
    // must never see a cut file either.
    for (int j = 0; j < attempt % 10; ++j) {
      ASSERT_TRUE(IsWholeFile(ReadFileBytes(file))) << "attempt " << attempt << ": a cut read";
    }
    kids.Kill(child);
    kids.Wait(child);

    ASSERT_TRUE(IsWholeFile(ReadFileBytes(file))) << "attempt " << attempt << ": a cut file";
    // The lock died with the writer, and its stale temporary file does not stop the next write.
    ASSERT_TRUE(WriteProfileString(file, "S", "K", "old"));
    ASSERT_EQ(ReadFileBytes(file), FileFor("old"));
  }
  // No temporary may remain once a write has run to its end.
  EXPECT_FALSE(Exists(file + ".tmp"));
}

// Two processes write 200 keys each into `file` at once; every key must arrive.
void RunTwoWriters(const std::string& file) {
  // ready tells the parent that both children are running; closing go releases them together, so
  // their writes overlap.
  Pipe ready, go;
  auto writer = [&](char prefix) {
    // Return codes 2 to 4 name the step that failed in the child; 0 means all 200 writes
    // succeeded.
    return [&, prefix] {
      ready.CloseRead();
      go.CloseWrite();
      if (!ready.Put(1)) return 3;
      if (!go.WaitClosed()) return 4;  // starts when the parent closes the pipe
      for (int i = 0; i < 200; ++i) {
        std::string key = std::string(1, prefix) + std::to_string(i);
        if (!WriteProfileString(file, "Keys", key, std::to_string(i))) return 2;
      }
      return 0;
    };
  };
  ChildProcesses kids;
  const pid_t a = kids.Start(writer('A'), 60);
  const pid_t b = kids.Start(writer('B'), 60);
  ready.CloseWrite();
  go.CloseRead();
  // One byte from each child.
  ASSERT_TRUE(ReadBytes(ready, 2));
  go.CloseWrite();
  EXPECT_EQ(kids.Wait(a), 0);
  EXPECT_EQ(kids.Wait(b), 0);

  // 400 entries show that no write of one process lost a key of the other.
  std::vector<ProfileEntry> entries = ReadProfileSection(file, "Keys");
  EXPECT_EQ(entries.size(), 400u);
  for (char prefix : {'A', 'B'}) {
    for (int i = 0; i < 200; ++i) {
      std::string key = std::string(1, prefix) + std::to_string(i);
      EXPECT_EQ(ReadProfileString(file, "Keys", key, "missing"), std::to_string(i)) << key;
    }
  }
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) { RunTwoWriters(dir_ / "shared.ini"); }

// The same race on a UTF-16 LE file with a mark: every write must keep that form, so the file must
// equal the expected text built from the keys in the order they were stored.
TEST_F(ProfileTest, ConcurrentWritersKeepAUnicodeFile) {
  std::string file = dir_ / "shared.ini";
  const std::u16string head = u"[Keep]\r\nName=\u65E5\u672C\r\n";
  WriteFileBytes(file, Encode(head, Form::kUtf16Le));
  RunTwoWriters(file);
  // The whole file is UTF-16 with its mark: the head, then the keys in the order they came.
  std::u16string expected = head + u"\r\n[Keys]\r\n";
  for (const ProfileEntry& e : ReadProfileSection(file, "Keys")) {
    // Keys and values here are ASCII, so widening each byte gives its UTF-16 unit.
    for (char c : e.key + "=" + e.value + "\r\n") expected += static_cast<char16_t>(c);
  }
  EXPECT_EQ(ReadFileBytes(file), Encode(expected, Form::kUtf16Le));
  // The two CJK characters have no place in code page 1252, so each reads back as '?'.
  EXPECT_EQ(ReadProfileString(file, "Keep", "Name", "d"), "??");
}

}  // namespace
}  // namespace platform
