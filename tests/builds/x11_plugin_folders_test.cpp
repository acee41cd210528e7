// Each build's program started as its own process under the Xvfb fixture in a copy of the demo
// test: Qt loads plugins from its installed folders and from the folders the user's
// QT_PLUGIN_PATH names, never from the program's own folder (the test folder), whose author
// may have put a library in imageformats/ or platformthemes/ or a qt.conf beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/x11_helpers.h"
#include "tests/support/plugin_plants.h"
#include "tests/support/qt_test_main.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

struct ProgramCase {
  const char* built;
  const char* name;   // the program's file name
  const char* title;  // its start window's title
};

class X11PluginFoldersTest : public ::testing::Test {
 protected:
  // The program shows its start window (its logos read) with the plugins planted beside it and
  // loads none of them; then, in a fresh folder, with the same plugins in a folder that
  // QT_PLUGIN_PATH names, loads both (the image format while it reads the logos).
  void ExpectPluginsOnlyFromNamedFolders(const ProgramCase& c) {
    const std::string mark = dir_ / "marks";
    ScopedEnv mark_env("PX_PLUGIN_MARK", mark);
    {
      ScopedEnv no_named("QT_PLUGIN_PATH", nullptr);
      const std::string folder = dir_ / "planted/";
      std::filesystem::create_directories(folder);
      CopyDemo(folder);
      PlantPlugins(folder);
      ExpectProgramShowsStartWindow(c.built, folder, c.name, c.title, dir_ / "config");
      EXPECT_EQ(PluginMarks(mark), "") << "plugins from the test folder were loaded";
    }
    const std::string named = dir_ / "named/";
    PutMarkPlugins(named);
    ScopedEnv named_env("QT_PLUGIN_PATH", named);
    const std::string folder = dir_ / "plain/";
    std::filesystem::create_directories(folder);
    CopyDemo(folder);
    ExpectProgramShowsStartWindow(c.built, folder, c.name, c.title, dir_ / "config");
    // Qt names a plugin by its canonical path.
    const std::string loaded = std::filesystem::canonical(named).string() + "/";
    const std::string marks = PluginMarks(mark);
    EXPECT_NE(marks.find("platformtheme " + loaded + "platformthemes/libmark.so\n"),
              std::string::npos)
        << marks;
    EXPECT_NE(marks.find("imageformat " + loaded + "imageformats/libmark.so\n"), std::string::npos)
        << marks;
  }

  TempDir dir_;
};

TEST_F(X11PluginFoldersTest, TheStudyLoadsNoPluginOfTheTestFolder) {
  ExpectPluginsOnlyFromNamedFolders({PX_VELKORIN, "Velkorin", "Velkorin"});
}

TEST_F(X11PluginFoldersTest, TheDrillLoadsNoPluginOfTheTestFolder) {
  ExpectPluginsOnlyFromNamedFolders({PX_DRUMELLE, "Drumelle", "Drumelle"});
}

TEST_F(X11PluginFoldersTest, TheExamLoadsNoPluginOfTheTestFolder) {
  ExpectPluginsOnlyFromNamedFolders({PX_OSKAVANE, "Oskavane", "Tarvo Oskavane"});
}

}  // namespace
}  // namespace testing_support
