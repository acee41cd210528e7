// The book viewer as a program started by the programs' ShellOpen: what it takes from the
// folder it lives in (a test folder) and from its command line. Qt loads no plugin of that
// folder, and Qt sees none of the viewer's arguments, so a book's name that looks like one of
// Qt's options is shown as itself.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "components/gui/send_keys.h"
#include "platform/core/paths.h"
#include "platform/gui/qt_services.h"
#include "tests/support/plugin_plants.h"
#include "tests/support/qt_test_main.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

// After Qt: the X headers define macros that Qt uses as names.
#include "tests/app/book_viewer_support.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Opens the demo book, copied into `folder` (ending with "/") beside a copy of the viewer, as
// the programs open it; the viewer's pid once it reported its window shown, else 0.
qint64 OpenDemoBookBesideViewer(const std::string& folder) {
  fs::create_directories(folder);
  fs::copy_file(std::string(PX_DEMO_DIR) + "NF30125.pdf", folder + "NF30125.pdf");
  fs::copy_file(PX_BOOKVIEW, folder + "bookview");
  platform::SetProgramPath(folder + "Velkorin");
  platform::gui::QtServices services;
  const int code = services.ShellOpen(QString::fromStdString(folder + "NF30125.pdf"), "", "", 5);
  platform::SetProgramPath("");
  EXPECT_EQ(code, platform::gui::kShellOk);
  return code == platform::gui::kShellOk ? services.viewer_pid() : 0;
}

// Offscreen: the mark plugins and a qt.conf planted beside the viewer are not loaded; the
// same plugins in a folder that QT_PLUGIN_PATH names are (the platform theme while the
// viewer's application object is constructed).
TEST(BookViewerProgram, LoadsPluginsOnlyFromTheFoldersTheUserNames) {
  TempDir dir;
  const std::string mark = dir / "marks";
  ScopedEnv mark_env("PX_PLUGIN_MARK", mark);
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");  // none: the viewer's socket stays in TMPDIR
  ScopedEnv temp("TMPDIR", dir.path());
  {
    ScopedEnv no_named("QT_PLUGIN_PATH", nullptr);
    PlantPlugins(dir / "planted/");
    const qint64 pid = OpenDemoBookBesideViewer(dir / "planted/");
    EXPECT_EQ(PluginMarks(mark), "") << "plugins from the viewer's folder were loaded";
    if (pid > 0) {
      EXPECT_TRUE(KillAndWait(pid));
    }
  }
  PutMarkPlugins(dir / "named/");
  ScopedEnv named_env("QT_PLUGIN_PATH", dir / "named");
  const qint64 pid = OpenDemoBookBesideViewer(dir / "plain/");
  const std::string named = fs::canonical(dir / "named").string();
  EXPECT_NE(PluginMarks(mark).find("platformtheme " + named + "/platformthemes/libmark.so\n"),
            std::string::npos)
      << PluginMarks(mark);
  if (pid > 0) {
    EXPECT_TRUE(KillAndWait(pid));
  }
}

// Offscreen: a command line the viewer cannot use prints the usage and ends with status 2,
// before any window or box.
TEST(BookViewerProgram, ACommandLineItCannotUseGivesTheUsage) {
  const std::vector<QStringList> cases = {
      {},
      {"--report-fd"},
      {"--report-fd", "x", "book.pdf"},
      {"--report-fd", "3"},
      {"a.pdf", "a", "b"},
  };
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    QProcess viewer;
    viewer.start(PX_BOOKVIEW, arguments);
    const bool ended = viewer.waitForFinished(10000);
    if (!ended) viewer.kill();
    EXPECT_TRUE(ended) << "the viewer went on";
    EXPECT_EQ(viewer.exitCode(), 2);
    EXPECT_TRUE(viewer.readAllStandardError().contains("usage: bookview"));
    if (!ended) viewer.waitForFinished(5000);
  }
}

// Under the Xvfb fixture: a book named "-stylesheet=x.pdf" beside a style sheet "x.pdf" (both
// in the folder the viewer starts in) shows as itself in the title, and the viewer takes no
// style sheet from it: nothing of its window is drawn in the sheet's colour.
TEST(X11BookViewerProgram, ABookNamedLikeAQtOptionIsShownAsItself) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  TempDir dir;
  const std::string name = "-stylesheet=x.pdf";
  fs::copy_file(std::string(PX_DEMO_DIR) + "NF30125.pdf", dir / name);
  WriteFileBytes(dir / "x.pdf", "* { background-color: #ff00ff; color: #ff00ff; }\n");
  fs::create_symlink(PX_BOOKVIEW, dir / "bookview");
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  ScopedEnv temp("TMPDIR", dir.path());
  platform::SetProgramPath(dir / "Velkorin");
  platform::gui::QtServices services;
  const int code = services.ShellOpen(QString::fromStdString(dir / name), "",
                                      QString::fromStdString(dir.path()), 5);
  platform::SetProgramPath("");
  ASSERT_EQ(code, platform::gui::kShellOk);
  const qint64 pid = services.viewer_pid();
  const std::string title = "Acrobat Reader - [" + name + "]";
  components::TSendKeys sender;
  const XID window = sender.FindWindowByTitle(title);
  EXPECT_NE(window, 0u) << "no window titled " << title;
  if (window != 0) {
    EXPECT_EQ(NetWmName(window), title);
    QTest::qWait(500);  // drawn
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(ArtefactDir() + "bookview_option_name.png")));
    int sheet_coloured = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x)
        sheet_coloured += shot.pixel(x, y) == qRgb(255, 0, 255);
    }
    EXPECT_EQ(sheet_coloured, 0) << "of " << shot.width() * shot.height();
  }
  EXPECT_TRUE(KillAndWait(pid));
}

}  // namespace
}  // namespace testing_support
