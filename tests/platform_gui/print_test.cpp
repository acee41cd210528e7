// Printing a titled text as one job, read back from the PDF it makes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/qt_services.h"
#include "platform/gui/services.h"
#include "platform/gui/test_services.h"
#include "platform/gui/text.h"
#include "tests/platform_gui/gui_test_util.h"
#include "tests/support/temp_dir.h"

namespace platform::gui {
namespace {

using testing_support::CommandOutput;
using testing_support::ShellQuote;

// The non-empty lines of the PDF's text, blanks at both ends removed and runs of blanks inside
// made one (the text tool guesses the spacing from glyph positions).
std::vector<std::string> PdfLines(const std::string& path) {
  // "-" sends the text to standard output. The path is shell-quoted because job titles, and so
  // file names, contain blanks.
  std::istringstream text(CommandOutput("pdftotext -layout " + ShellQuote(path) + " -"));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(text, line)) {
    // A line that holds only blanks, tabs or form feeds yields npos here and is dropped, so blank
    // lines in the printed text never show up in the result.
    size_t first = line.find_first_not_of(" \t\f");
    if (first == std::string::npos) continue;
    size_t last = line.find_last_not_of(" \t\f");
    std::string trimmed;
    for (char c : line.substr(first, last - first + 1)) {
      // Only spaces collapse, and tabs are kept: "Item 1.  M    A" becomes "Item 1. M A".
      if (c == ' ' && !trimmed.empty() && trimmed.back() == ' ') continue;
      trimmed += c;
    }
    lines.push_back(trimmed);
  }
  return lines;
}

// Returns the value from the first pdfinfo line that begins with "key:", with the padding after
// the colon skipped. It returns "" when the key is absent or its value is blank. For example,
// "Pages:          3" with key "Pages" gives "3".
std::string PdfInfo(const std::string& path, const std::string& key) {
  std::istringstream info(CommandOutput("pdfinfo " + ShellQuote(path)));
  std::string line;
  while (std::getline(info, line)) {
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    if (line.rfind(key + ":", 0) == 0) {
      size_t value = line.find_first_not_of(' ', key.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

TEST(PrintPdf, TitledTextReadsBackAsPrintedWithTheJobTitle) {
  testing_support::TempDir dir;
  TestServices services;
  services.set_pdf_folder(QString::fromStdString(dir.path()));
  // The text mixes CRLF, a blank line, a lone LF and characters outside Latin-1. In the expected
  // lines both line-end styles break lines, the blank line is gone, and every character survives
  // into the PDF.
  PrintJob job{"Examination Score Report",
               QString::fromUtf8("Examination Score Report for Demo\r\n\r\nYour Score: 800\r\n"
                                 "Passing Score: 700\nGröße – “Prüfung”: Pass"),
               MonoFontPixels(13)};
  ServiceResult result = Services::Current().Print(job);
  ASSERT_TRUE(result.ok) << result.error.toStdString();

  // Services::Current() is this TestServices instance. It records the job and, because a PDF
  // folder is set, writes exactly one file.
  ASSERT_EQ(services.printed().size(), 1u);
  EXPECT_EQ(services.printed()[0].title, job.title);
  EXPECT_EQ(services.printed()[0].text, job.text);
  ASSERT_EQ(services.pdf_files().size(), 1u);
  std::string pdf = services.pdf_files()[0].toStdString();
  EXPECT_EQ(PdfLines(pdf),
            (std::vector<std::string>{"Examination Score Report for Demo", "Your Score: 800",
                                      "Passing Score: 700", "Größe – “Prüfung”: Pass"}));
  // The job title, not the first line of the text, becomes the PDF's Title metadata.
  EXPECT_EQ(PdfInfo(pdf, "Title"), "Examination Score Report");
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
}

TEST(PrintPdf, LongTextIsOneJobOverSeveralPagesInOrder) {
  testing_support::TempDir dir;
  std::string path = dir / "review.pdf";
  QString text;
  std::vector<std::string> expected;
  // 150 lines at 13 pixels need more than one page. Each line carries runs of blanks that PdfLines
  // collapses, so the expected lines use single spaces.
  for (int i = 1; i <= 150; ++i) {
    std::string line = "Item " + std::to_string(i) + ".  M    A";
    expected.push_back("Item " + std::to_string(i) + ". M A");
    text += QString::fromStdString(line) + "\n";
  }
  ServiceResult result =
      PrintToPdf({"Item Review", text, MonoFontPixels(13)}, QString::fromStdString(path));
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(PdfLines(path), expected);
  EXPECT_GE(std::stoi(PdfInfo(path, "Pages")), 2);
  EXPECT_EQ(PdfInfo(path, "Title"), "Item Review");
}

// A line of 2 MiB without a break opportunity (a report holds several memos of up to 1 MiB) is
// laid out on the pages in time, wrapped anywhere, and reads back as printed.
TEST(PrintPdf, ALineWithoutBreaksIsWrappedOverThePages) {
  testing_support::TempDir dir;
  std::string path = dir / "run.pdf";
  // 2 << 20 is 2,097,152 characters: a repeating a–z run with no blank anywhere.
  std::string run(size_t{2} << 20, ' ');
  for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<char>('a' + i % 26);
  ServiceResult result =
      PrintToPdf({"Missed Items Report", QString::fromStdString(run), MonoFontPixels(13)},
                 QString::fromStdString(path));
  ASSERT_TRUE(result.ok);
  std::string printed;
  // The wrapped run reads back as many lines. Joining them must give back the run exactly, so
  // wrapping neither drops nor adds characters.
  for (const std::string& line : PdfLines(path)) printed += line;
  EXPECT_EQ(printed, run);
  EXPECT_GE(std::stoi(PdfInfo(path, "Pages")), 200);
}

TEST(PrintPdf, QtServicesPrintIntoAFolderWhenAsked) {
  testing_support::TempDir dir;
  QtServices real;
  real.set_pdf_folder(QString::fromStdString(dir.path()));
  PrintJob job{"Missed Items Report", "Question 1\nYour answer: B", SansFont(10)};
  ASSERT_TRUE(real.Print(job).ok);
  ASSERT_TRUE(real.Print(job).ok);
  // Printing twice with the same title keeps both files: the second gets "-2" before the extension
  // instead of overwriting the first.
  std::string first = dir / "Missed Items Report.pdf";
  std::string second = dir / "Missed Items Report-2.pdf";
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(first)));
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(second)));
  EXPECT_EQ(PdfLines(second), (std::vector<std::string>{"Question 1", "Your answer: B"}));
}

TEST(PrintPdf, AFailedPrintIsReportedAndKeepsNothing) {
  TestServices services;
  // The scripted failure is what Print returns. The call is still recorded, with the error text as
  // its result, but no job is kept as printed.
  services.set_print_result({false, "There is no default printer."});
  ServiceResult result = Services::Current().Print({"Item Review", "x", SansFont(8)});
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(services.printed().empty());
  ASSERT_EQ(services.calls().size(), 1u);
  EXPECT_EQ(services.calls()[0].result, "There is no default printer.");
}

}  // namespace
}  // namespace platform::gui
