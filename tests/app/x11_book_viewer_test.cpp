// The book viewer as a program. Under the Xvfb fixture with its window manager: the demo book
// opened through the real ShellOpen in our viewer, steered to a page by the key sender as the
// book jump does, and a second open of the same book handed over to the viewer already
// running. Offscreen: a book the viewer cannot read, and its name shown as written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "components/gui/send_keys.h"
#include "platform/core/paths.h"
#include "platform/gui/qt_services.h"
#include "tests/support/qt_test_main.h"
#include "tests/support/temp_dir.h"

// After Qt: the X headers define macros that Qt uses as names.
#include "tests/app/book_viewer_support.h"

namespace testing_support {
namespace {

const char kTitle[] = "Acrobat Reader - [NF30125.pdf]";

// The book jump's keys: Ctrl+5 to the viewer, then the page and Enter to its Go To Page
// dialog, once that exists (looked for at most 5 s).
bool JumpTo(components::TSendKeys& sender, const std::string& page) {
  if (!sender.SendKeysTo(kTitle,
                         "\xFC"
                         "5\xFD"))
    return false;
  QElapsedTimer timer;
  timer.start();
  while (sender.FindWindowByTitle("Go To Page") == 0) {
    if (timer.elapsed() > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return sender.SendKeysTo("Go To Page", page + "\r");
}

TEST(X11DesktopBookViewer, TheBookJumpBringsTheViewerToThePageAndASecondOpenReachesIt) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  TempDir dir;
  const std::string book = dir / "NF30125.pdf";
  std::filesystem::copy_file(std::string(PX_DEMO_DIR) + "NF30125.pdf", book);
  std::filesystem::create_symlink(PX_BOOKVIEW, dir / "bookview");
  PageLog log(dir / "pages.fifo");
  ScopedEnv page_log("BOOKVIEW_PAGE_LOG", dir / "pages.fifo");
  ScopedEnv temp("TMPDIR", dir.path());
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");  // none: the viewer's socket stays in `dir`
  platform::SetProgramPath(dir / "Velkorin");
  platform::gui::QtServices services;
  components::TSendKeys sender;

  const int first = services.ShellOpen(QString::fromStdString(book), "", "", 5);
  const qint64 pid = services.viewer_pid();
  platform::SetProgramPath("");
  ASSERT_EQ(first, platform::gui::kShellOk);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(log.Next("page 1"));
  const XID window = sender.FindWindowByTitle(kTitle);
  EXPECT_NE(window, 0u);
  EXPECT_EQ(NetWmName(window), kTitle) << "the title exactly, nothing appended";

  EXPECT_TRUE(JumpTo(sender, "3"));
  EXPECT_TRUE(log.Next("page 3"));
  // The screenshot once the dialog is gone and the viewer has drawn the page.
  QElapsedTimer drawn;
  drawn.start();
  while (sender.FindWindowByTitle("Go To Page") != 0 && drawn.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QTest::qWait(300);
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(ArtefactDir() + "bookview_page3.png")));

  // A page outside the book changes nothing; the dialog closes.
  EXPECT_TRUE(JumpTo(sender, "999"));
  // The second open of the book reaches the same viewer, which takes the next jump.
  platform::SetProgramPath(dir / "Velkorin");
  EXPECT_EQ(services.ShellOpen(QString::fromStdString(book), "", "", 5), platform::gui::kShellOk);
  platform::SetProgramPath("");
  EXPECT_EQ(services.viewer_pid(), pid);
  EXPECT_TRUE(JumpTo(sender, "1"));
  EXPECT_TRUE(log.Next("page 1")) << "page 999 was not shown, page 1 was";

  EXPECT_TRUE(KillAndWait(pid));
}

// Offscreen: a book the viewer cannot read is reported, and a box says so (the viewer waits
// on it until it is ended).
TEST(BookViewerProgram, ABookItCannotReadIsReported) {
  TempDir dir;
  const std::string book = dir / "Damaged.pdf";
  WriteFileBytes(book, "%PDF-1.4\nnot a document\n");
  std::filesystem::create_symlink(PX_BOOKVIEW, dir / "bookview");
  ScopedEnv temp("TMPDIR", dir.path());
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");  // none: the viewer's socket stays in `dir`
  platform::SetProgramPath(dir / "Velkorin");
  platform::gui::QtServices services;
  const int code = services.ShellOpen(QString::fromStdString(book), "", "", 5);
  platform::SetProgramPath("");
  EXPECT_EQ(code, platform::gui::kShellBadFormat);
  ASSERT_GT(services.viewer_pid(), 0);
  EXPECT_EQ(::kill(static_cast<pid_t>(services.viewer_pid()), 0), 0) << "the box stands";
  EXPECT_TRUE(KillAndWait(services.viewer_pid()));
}

// Offscreen: the box about a book it cannot read shows the book's name as written. A name that
// Qt took for markup would have the box read its image, here endless zeros.
TEST(BookViewerProgram, TheBoxShowsAMarkupNameAsWritten) {
  TempDir dir;
  const std::string book = dir / "<img src=zero>.pdf";
  WriteFileBytes(book, "%PDF-1.4\nnot a document\n");
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  std::filesystem::create_symlink(PX_BOOKVIEW, dir / "bookview");
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  ScopedEnv temp("TMPDIR", dir.path());
  platform::SetProgramPath(dir / "Velkorin");
  platform::gui::QtServices services;
  const int code =
      services.ShellOpen(QString::fromStdString(book), "", QString::fromStdString(dir.path()), 5);
  platform::SetProgramPath("");
  EXPECT_EQ(code, platform::gui::kShellBadFormat);
  const qint64 pid = services.viewer_pid();
  ASSERT_GT(pid, 0);
  // The box is up once the viewer reported; it stays small while it stands.
  const std::string statm = "/proc/" + std::to_string(pid) + "/statm";
  long most = 0;
  QElapsedTimer watched;
  watched.start();
  while (watched.elapsed() < 2000 && most < (256L << 20)) {
    std::ifstream in(statm);
    long pages = 0, resident = 0;
    if (!(in >> pages >> resident)) break;
    most = std::max(most, resident * ::sysconf(_SC_PAGESIZE));
    QThread::msleep(20);
  }
  EXPECT_LT(most, 256L << 20) << "the viewer grew to " << (most >> 20) << " MiB";
  EXPECT_TRUE(KillAndWait(pid));
}

// The names in a folder.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename());
  return names;
}

// Offscreen: the viewer keeps its socket and lock file in the user's runtime folder, and a
// second open reaches it there; the shared temporary folder gets nothing of it.
TEST(BookViewerProgram, ItsSocketAndLockStayOutOfTheTemporaryFolder) {
  TempDir dir;
  const std::string book = dir / "NF30125.pdf";
  std::filesystem::copy_file(std::string(PX_DEMO_DIR) + "NF30125.pdf", book);
  std::filesystem::create_symlink(PX_BOOKVIEW, dir / "bookview");
  ASSERT_EQ(::mkdir((dir / "run").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "tmp").c_str(), 01777), 0);
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir / "run");
  ScopedEnv temp("TMPDIR", dir / "tmp");
  platform::SetProgramPath(dir / "Velkorin");
  platform::gui::QtServices services;
  const int first = services.ShellOpen(QString::fromStdString(book), "", "", 5);
  const qint64 pid = services.viewer_pid();
  const int second = services.ShellOpen(QString::fromStdString(book), "", "", 5);
  platform::SetProgramPath("");
  EXPECT_EQ(first, platform::gui::kShellOk);
  EXPECT_EQ(second, platform::gui::kShellOk);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(services.viewer_pid(), pid) << "the second open is handed to the first viewer";
  EXPECT_EQ(Names(dir / "tmp"), std::set<std::string>{});
  EXPECT_EQ(Names(dir / "run").size(), 1u) << "its socket";
  EXPECT_TRUE(KillAndWait(pid));
  if (services.viewer_pid() != pid) KillAndWait(services.viewer_pid());
}

// Offscreen: without a runtime folder of the user's own, a name in the temporary folder that
// someone else put in the place of the viewer's private folder is not followed, and the viewer
// still shows the book.
TEST(BookViewerProgram, ANameTakenInTheTemporaryFolderIsNotFollowed) {
  TempDir dir;
  const std::string book = dir / "NF30125.pdf";
  std::filesystem::copy_file(std::string(PX_DEMO_DIR) + "NF30125.pdf", book);
  std::filesystem::create_symlink(PX_BOOKVIEW, dir / "bookview");
  ASSERT_EQ(::mkdir((dir / "run").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((dir / "run").c_str(), 0755), 0);  // open to others: not the viewer's
  ASSERT_EQ(::mkdir((dir / "tmp").c_str(), 01777), 0);
  ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0700), 0);
  std::filesystem::create_symlink(dir / "elsewhere",
                                  dir / ("tmp/practice-exam-" + std::to_string(::geteuid())));
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir / "run");
  ScopedEnv temp("TMPDIR", dir / "tmp");
  platform::SetProgramPath(dir / "Velkorin");
  platform::gui::QtServices services;
  const int code = services.ShellOpen(QString::fromStdString(book), "", "", 5);
  platform::SetProgramPath("");
  EXPECT_EQ(code, platform::gui::kShellOk);
  ASSERT_GT(services.viewer_pid(), 0);
  EXPECT_EQ(Names(dir / "elsewhere"), std::set<std::string>{});
  EXPECT_EQ(Names(dir / "run"), std::set<std::string>{});
  EXPECT_TRUE(KillAndWait(services.viewer_pid()));
}

}  // namespace
}  // namespace testing_support
