// Text at the Qt boundary: ANSI bytes to QString and back, colours, and font sizes in pixels.
#include "platform/gui/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <string>

#include "platform/core/code_pages.h"
#include "platform/core/language.h"

namespace platform::gui {
namespace {

// The system's conversion of one byte to UTF-8, or "" when the code page leaves it undefined.
std::string SystemToUtf8(const char* code_page, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", code_page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_ptr = in;
  char* out_ptr = out;
  size_t in_left = 1, out_left = sizeof out;
  size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return "";
  return std::string(out, out_ptr);
}

// Takes the code pages of a Russian or an English user, as the program's start does.
void UseRussianUser(bool russian) {
  platform::SetTestLanguage(russian ? "ru_RU.UTF-8" : "en_US.UTF-8");
  platform::ChooseCodePages();
}

class AnsiText : public ::testing::Test {
 protected:
  void TearDown() override {
    UseRussianUser(false);
    platform::ClearTestLanguage();
  }
};

TEST_F(AnsiText, EveryByteMatchesTheSystemCodePageAndRoundTrips) {
  for (bool russian : {false, true}) {
    UseRussianUser(russian);
    const char* code_page = russian ? "CP1251" : "CP1252";
    for (int b = 0; b < 256; ++b) {
      std::string byte(1, static_cast<char>(b));
      QString text = AnsiToQString(byte);
      ASSERT_EQ(text.size(), 1) << code_page << " byte " << b;
      std::string expected = SystemToUtf8(code_page, static_cast<unsigned char>(b));
      if (expected.empty()) {
        // Undefined in the code page: the control character of the same number.
        EXPECT_EQ(text[0].unicode(), b) << code_page << " byte " << b;
      } else {
        EXPECT_EQ(text.toStdString(), expected) << code_page << " byte " << b;
      }
      EXPECT_EQ(QStringToAnsi(text), byte) << code_page << " byte " << b;
    }
  }
}

TEST_F(AnsiText, TextOutsideTheCodePageBecomesQuestionMarks) {
  struct Case {
    bool russian;
    QString text;
    std::string ansi;
    const char* name;
  };
  const Case cases[] = {
      {false, QString::fromUtf8("Größe €5 – “ok”"),
       "Gr\xF6\xDF"
       "e \x80"
       "5 \x96 \x93ok\x94",
       "western text with cp1252 specials"},
      {false, QString::fromUtf8("Привет"), "??????", "cyrillic outside 1252"},
      {true, QString::fromUtf8("Привет №1"),
       "\xCF\xF0\xE8\xE2\xE5\xF2 \xB9"
       "1",
       "cyrillic in 1251"},
      {true, QString::fromUtf8("Größe"), "Gr??e", "umlaut and sharp s outside 1251"},
      {false, QString::fromUtf8("a😀b日"), "a?b?", "a surrogate pair is one character"},
  };
  for (const Case& c : cases) {
    UseRussianUser(c.russian);
    EXPECT_EQ(QStringToAnsi(c.text), c.ansi) << c.name;
  }
}

TEST(Colors, BgrValuesAndSystemColours) {
  struct Case {
    uint32_t value;
    QColor expected;
    const char* name;
  };
  const Case cases[] = {
      {0x0000FF, QColor(255, 0, 0), "low byte is red"},
      {0x00FFFF, QColor(255, 255, 0), "yellow"},
      {0xFF0000, QColor(0, 0, 255), "high byte is blue"},
      {0xC0C0C0, QColor(192, 192, 192), "silver"},
      {0x8000000F, QColor(192, 192, 192), "button face"},
      {0x80000010, QColor(128, 128, 128), "button shadow"},
      {0x80000014, QColor(255, 255, 255), "button highlight"},
      {0x80000011, QColor(128, 128, 128), "grey text"},
      {0x80000018, QColor(255, 255, 225), "info background"},
      {0x80000063, QColor(), "unknown system colour"},
      {0x1FFFFFFF, QColor(), "none"},
      {0x20000000, QColor(), "default"},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorFromBgr(c.value), c.expected) << c.name;
}

TEST(Fonts, PointsBecomePixelsAt96DpiInDejaVu) {
  const int cases[][2] = {{8, 11}, {9, 12}, {10, 13}, {12, 16}, {14, 19}};
  for (const auto& c : cases) {
    EXPECT_EQ(SansFont(c[0]).pixelSize(), c[1]) << c[0] << " points";
    EXPECT_EQ(MonoFont(c[0]).pixelSize(), c[1]) << c[0] << " points";
  }
  EXPECT_EQ(QFontInfo(SansFont(10)).family(), "DejaVu Sans Condensed");
  // The sans face shows the Latin-1 and Cyrillic letters of both ANSI code pages.
  const QFontMetrics sans(SansFont(8));
  for (char32_t c = 0xA0; c <= 0xFF; ++c)
    EXPECT_TRUE(sans.inFontUcs4(c)) << std::hex << uint32_t(c);
  for (char32_t c = 0x401; c <= 0x45F; ++c)
    EXPECT_TRUE(sans.inFontUcs4(c)) << std::hex << uint32_t(c);
  EXPECT_EQ(QFontInfo(MonoFontPixels(13)).family(), "DejaVu Sans Mono");
  EXPECT_TRUE(QFontInfo(MonoFontPixels(13)).fixedPitch());
}

QString Letters(qsizetype size) {
  QString run(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) run[i] = QChar(static_cast<char16_t>(u'a' + i % 26));
  return run;
}

TEST(LongRunsTest, ARunIsLongPastItsBoundWhereverItLies) {
  const qsizetype bound = kLongUnbrokenRun;
  struct Case {
    QString text;
    bool long_run;
  } cases[] = {
      // A run counts up to the next break opportunity, the blank or hyphen before it included.
      {QString(), false},
      {Letters(bound), false},
      {Letters(bound + 1), true},
      {"Short words. " + Letters(bound - 1) + " more words", false},
      {"Short words. " + Letters(bound) + " more words", true},
      {Letters(bound - 1) + "-" + Letters(bound), false},
      {Letters(bound - 1) + QChar(0x200B) + Letters(bound), false},
      {Letters(bound / 2) + QChar(0x00A0) + Letters(bound / 2), true},  // no break at a NBSP
      {QString("word ").repeated(100000), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasLongUnbrokenRun(c.text), c.long_run) << c.text.size();
  }
}

// A watched document wraps anywhere while it holds a long run, however the text came in, and
// comes back to its own mode when its whole text is replaced by one without; its text is never
// changed. A mode that does not wrap at words stays.
TEST(LongRunsTest, AWatchedDocumentWrapsAnywhereWhileItHoldsALongRun) {
  const QString run = Letters(kLongUnbrokenRun + 1);
  QTextDocument document;
  WrapLongRunsAnywhere(&document);
  auto mode = [&] { return document.defaultTextOption().wrapMode(); };
  document.setPlainText("An ordinary text.");
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  document.setPlainText("Before.\n" + run + "\nAfter.");
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(document.toPlainText(), "Before.\n" + run + "\nAfter.");
  document.setPlainText("Ordinary again.");
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(run);  // typed or pasted
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(document.toPlainText(), "Ordinary again." + run);
  cursor.insertText(" more");
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  document.clear();
  document.setPlainText("Short.");
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

  QTextDocument words;
  QTextOption option = words.defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  words.setDefaultTextOption(option);
  WrapLongRunsAnywhere(&words);
  words.setPlainText(run);
  EXPECT_EQ(words.defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
  words.setPlainText("Words.");
  EXPECT_EQ(words.defaultTextOption().wrapMode(), QTextOption::WordWrap);

  QTextDocument unwrapped;
  option.setWrapMode(QTextOption::NoWrap);
  unwrapped.setDefaultTextOption(option);
  WrapLongRunsAnywhere(&unwrapped);
  unwrapped.setPlainText(run);
  EXPECT_EQ(unwrapped.defaultTextOption().wrapMode(), QTextOption::NoWrap);
}

// The part of a text a one-line row shows: the text when it fits or is short, else a prefix at
// least as wide as the row, however many characters of no width it starts with.
TEST(ShownPartTest, ALongTextIsCutToAPrefixThatFillsTheWidth) {
  const QFont font = SansFontPixels(11);
  const QFontMetrics metrics(font);
  const QString letters = QString(1 << 20, QLatin1Char('m'));
  const QString soft = QString(100000, QChar(0x00AD)) + QString(5000, QLatin1Char('w'));
  QString pair_at_cut = QString(2 * 300 + 64 - 1, QLatin1Char('x'));
  pair_at_cut += QString::fromUtf8("\U0001F600") + QString(5000, QLatin1Char('x'));
  struct Case {
    const char* name;
    QString text;
    int width;
  } cases[] = {
      {"short", "A short objective", 300},
      {"a MiB of letters", letters, 300},
      {"no width", letters, 0},
      {"soft hyphens first", soft, 300},
      {"a surrogate pair at the cut", pair_at_cut, 300},
      {"a wide row", letters, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = ShownPart(c.text, font, c.width);
    EXPECT_TRUE(c.text.startsWith(shown));
    if (shown.size() < c.text.size()) {
      EXPECT_GE(metrics.horizontalAdvance(shown), c.width);
      EXPECT_LE(shown.size(), 4 * (2 * c.width + 64) + c.text.size() / 2 + 2);
      EXPECT_FALSE(shown.back().isHighSurrogate());
    }
  }
  EXPECT_EQ(ShownPart("A short objective", font, 300), "A short objective");
  EXPECT_LT(ShownPart(letters, font, 300).size(), 2000) << "a few hundred characters, not a MiB";
}

}  // namespace
}  // namespace platform::gui
