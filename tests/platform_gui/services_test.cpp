// The services seam: scripted answers, unscripted boxes failing the test, the engine's boxes
// through the services, real boxes and dialogs, and the random seed from the clock.
#include "platform/gui/services.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "engine/error.h"
#include "platform/core/halt.h"
#include "platform/gui/application.h"
#include "platform/gui/guarded.h"
#include "platform/gui/qt_services.h"
#include "platform/gui/test_services.h"
#include "tests/platform_gui/gui_test_util.h"
#include "tests/support/qt_test_main.h"
#include "tests/support/temp_dir.h"

namespace platform::gui {
namespace {

using testing_support::CollectServiceFailures;

TEST(ServicesScript, ScriptedAnswersReachTheCodeThatAsked) {
  TestServices services;
  // Answers are queued and taken in call order. A box answer's text is not the whole message
  // ("Save your notes" against "Save your notes?"), yet it is accepted here.
  services.AnswerBox(kResultNo, "Save your notes");
  services.AnswerSaveDialog(QString("/data/notes12345.txt"));
  services.AnswerOpenDialog(std::nullopt);

  QWidget window;
  QPushButton button(&window);
  int answer = 0;
  std::optional<QString> saved, opened = QString("not asked");
  // The calls run inside a slot connected with GuardedConnect, so scripted answers must reach code
  // started by a Qt signal.
  GuardedConnect(&button, &QPushButton::clicked, &window, [&] {
    answer =
        Services::Current().MessageBox("Save your notes?", "Notes", kIconQuestion, kButtonsYesNo);
    saved = Services::Current().SaveFileDialog(
        {"Velkor Notes", "text files|*.txt", ".txt", "c:\\", "notes12345.txt"});
    opened = Services::Current().OpenFileDialog({"", "text files|*.txt", "", "", ""});
  });
  button.click();

  EXPECT_EQ(answer, kResultNo);
  EXPECT_EQ(saved, QString("/data/notes12345.txt"));
  EXPECT_EQ(opened, std::nullopt);
  EXPECT_EQ(services.CallKinds(),
            (std::vector<std::string>{"MessageBox", "SaveDialog", "OpenDialog"}));
  const auto& box = services.calls()[0];
  // The record lists the caption before the text, the reverse of MessageBox's argument order. The
  // icon and buttons are recorded as numbers.
  EXPECT_EQ(box.args, (QStringList{"Notes", "Save your notes?", QString::number(kIconQuestion),
                                   QString::number(kButtonsYesNo)}));
  EXPECT_EQ(services.calls()[1].args,
            (QStringList{"Velkor Notes", "text files|*.txt", ".txt", "c:\\", "notes12345.txt"}));
  // ScriptDone holds only because all three queued answers were used.
  EXPECT_TRUE(services.ScriptDone());
}

TEST(ServicesScript, ViolationsFailAtOnceAndUnscriptedBoxesAnswerCancel) {
  // CollectServiceFailures gathers each violation as it happens, so the count can be checked after
  // every call.
  CollectServiceFailures failures;
  {
    TestServices services;
    // An unscripted box still returns, answering kResultCancel, and its failure quotes the box
    // text.
    EXPECT_EQ(services.MessageBox("Really quit?", "", kIconQuestion, kButtonsYesNo), kResultCancel);
    ASSERT_EQ(failures.messages().size(), 1u);
    EXPECT_NE(failures.messages()[0].find("Really quit?"), std::string::npos);

    // An unscripted save dialog answers nullopt, as if cancelled, and its failure names the dialog
    // title.
    EXPECT_EQ(services.SaveFileDialog({"Velkor Notes", "", "", "", ""}), std::nullopt);
    ASSERT_EQ(failures.messages().size(), 2u);
    EXPECT_NE(failures.messages()[1].find("Velkor Notes"), std::string::npos);

    // When the text does not match, the box still returns the scripted answer, but the failure
    // quotes the text that was expected.
    services.AnswerBox(kResultOk, "expected text");
    EXPECT_EQ(services.MessageBox("another text", "", kIconNone, kButtonsOk), kResultOk);
    ASSERT_EQ(failures.messages().size(), 3u);
    EXPECT_NE(failures.messages()[2].find("expected text"), std::string::npos);

    services.AnswerBox(kResultOk);  // never used
  }
  // The fourth failure arrives only when services is destroyed at the end of the scope, naming the
  // answer left in the queue.
  ASSERT_EQ(failures.messages().size(), 4u);
  EXPECT_NE(failures.messages()[3].find("never used"), std::string::npos);
}

TEST(ServicesScript, BoxWithoutCaptionCarriesTheApplicationTitle) {
  TestServices services;
  // ShowMessage gives no caption, so the recorded caption is the application's display name, which
  // must not be empty.
  services.AnswerBox(kResultOk);
  services.ShowMessage("You must select at least one objective to test on.");
  ASSERT_EQ(services.calls().size(), 1u);
  EXPECT_EQ(services.calls()[0].args[0], QGuiApplication::applicationDisplayName());
  EXPECT_FALSE(services.calls()[0].args[0].isEmpty());
}

// Constructing a TestServices makes it Current, and destroying it restores whatever was Current
// before, so instances nest.
TEST(ServicesCurrent, TestServicesStackAndRestore) {
  Services* outer = &Services::Current();
  {
    TestServices inner;
    EXPECT_EQ(&Services::Current(), &inner);
  }
  EXPECT_EQ(&Services::Current(), outer);
}

TEST(GuiMessageHook, EngineMessagesGoThroughTheServicesConverted) {
  TestServices services;
  services.AnswerBox(kResultCancel);
  // ANSI bytes: 0xC4 is a capital A with diaeresis, 0x80 the euro sign.
  int answer =
      platform::ShowMessage("Lock failed [\xC4\x80]\r\nRetry?", "", kIconWarning, kButtonsOkCancel);
  // platform::ShowMessage converts the engine's ANSI bytes before reaching the services, and an
  // empty caption becomes ApplicationTitle().
  EXPECT_EQ(answer, kResultCancel);
  ASSERT_EQ(services.calls().size(), 1u);
  EXPECT_EQ(services.calls()[0].args[0], ApplicationTitle());
  // The conversion keeps CRLF as it is; only the two ANSI bytes change.
  EXPECT_EQ(services.calls()[0].args[1], QString::fromUtf8("Lock failed [Ä€]\r\nRetry?"));
}

TEST(GuiMessageHookDeathTest, EngineHaltShowsItsBoxThroughTheServicesAndExitsWithItsCode) {
  // The block runs in a child process. With AbortOnError set, SetError halts and the child exits
  // with the error number, 215. The expected stderr line shows the caption "Program halted.", a
  // text made of "Error # 215" and the error's name, a CRLF, then the original message, and the
  // icon and buttons as 1 and 0.
  EXPECT_EXIT(
      {
        testing_support::QtApp();
        // Left alive on purpose: the halt ends the process.
        auto* services = new TestServices;
        services->AnswerBox(kResultOk);
        platform::AddExitProc([services] {
          // The exit procedure runs during the halt. It is the only way the recorded calls reach
          // stderr for the pattern to match.
          for (const auto& call : services->calls()) {
            QString line = QString::fromStdString(call.kind) + "|" + call.args.join('|');
            // CRLF is replaced so each call stays on one stderr line.
            line.replace("\r\n", "<CRLF>");
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
          }
        });
        engine::AbortOnError = true;
        engine::SetError(215, "No database in use [GO()]  WorkArea = 3");
        std::fprintf(stderr, "the engine went on after the halt\n");
      },
      ::testing::ExitedWithCode(215),
      "MessageBox\\|Program halted\\.\\|Error # 215 \\(No database in use\\)<CRLF>No database "
      "in use \\[GO\\(\\)\\]  WorkArea = 3\\|1\\|0");
}

TEST(QtServicesBox, RealBoxShowsTheTextAndReturnsTheButtonClicked) {
  QtServices real;
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The callback receives the modal widget once it is shown, so it can inspect and click the box
  // while MessageBox blocks. It has to be set up before that call.
  testing_support::WithModalWidget([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->button(QMessageBox::No)->click();
  });
  // The box shows CRLF as a plain LF, kIconWarning becomes QMessageBox::Warning, and clicking No
  // returns kResultNo.
  int answer = real.MessageBox("Line one\r\nLine two", "Velkorin", kIconWarning, kButtonsYesNo);
  EXPECT_EQ(answer, kResultNo);
  EXPECT_EQ(caption, "Velkorin");
  EXPECT_EQ(text, "Line one\nLine two");
  EXPECT_EQ(icon, QMessageBox::Warning);
}

// Box texts carry names from a test's files: markup in them is shown as written, never read.
TEST(QtServicesBox, RealBoxShowsMarkupAsWritten) {
  QtServices real;
  const QString text =
      "The exhibit <img src=\"missing.png\"><b>Fig</b> &amp; 1.txt cannot be found.";
  // Starting from AutoText means the check below proves that the box itself chose plain text.
  Qt::TextFormat format = Qt::AutoText;
  QString shown;
  testing_support::WithModalWidget([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    format = box->textFormat();
    shown = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(real.MessageBox(text, "Velkorin", kIconNone, kButtonsOk), kResultOk);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, text);
}

TEST(QtServicesDialog, SaveDialogAddsTheDefaultExtensionAndIgnoresAMissingFolder) {
  testing_support::TempDir dir;
  // "c:\\" does not exist here, so the dialog must open in this current directory instead.
  QDir::setCurrent(QString::fromStdString(dir.path()));
  QtServices real;
  QString title, shown_dir;
  testing_support::WithModalWidget([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    shown_dir = dialog->directory().absolutePath();
    // accept is called by name through the meta-object, which finishes the dialog like the user
    // choosing Save.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  // The default name has no extension. The accepted name comes back as a full path in the current
  // directory, with ".txt" appended.
  auto name =
      real.SaveFileDialog({"Velkor Notes", "text files|*.txt", ".txt", "c:\\", "notes12345"});
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(title, "Velkor Notes");
  EXPECT_EQ(QDir(shown_dir), QDir(QString::fromStdString(dir.path())));
  EXPECT_EQ(*name, QString::fromStdString(dir / "notes12345.txt"));
}

TEST(QtServicesDialog, FiltersInQtForm) {
  // Each "description|patterns" pair becomes "description (patterns)", pairs are joined with ";;",
  // and ';' between patterns becomes a blank. An empty filter stays empty.
  const char* cases[][2] = {
      {"text files|*.txt", "text files (*.txt)"},
      {"text files|*.txt|all files|*.*", "text files (*.txt);;all files (*.*)"},
      {"pictures|*.bmp;*.png", "pictures (*.bmp *.png)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QtServices::QtFilter(c[0]), c[1]) << c[0];
}

TEST(RandomSeed, ClockSeedIsTheMillisecondOfTheDay) {
  uint32_t seed = ClockRandomSeed();
  // A day has 24 × 60 × 60 × 1000 = 86,400,000 milliseconds, so a seed taken from the time of day
  // is always below that.
  EXPECT_LT(seed, 24u * 60 * 60 * 1000);
  TestServices services;
  // A scripted seed replaces the clock for anything that asks Services::Current().
  services.set_random_seed(12345);
  EXPECT_EQ(Services::Current().RandomSeed(), 12345u);
}

}  // namespace
}  // namespace platform::gui
