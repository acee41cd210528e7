// Plugins planted in a test folder for the programs and the book viewer that live in it: the
// mark plugins of tests/support/plugin_mark (built paths PX_IMAGE_FORMAT_MARK and
// PX_PLATFORM_THEME_MARK), which append a line to the file PX_PLUGIN_MARK names when Qt loads
// them, and a qt.conf that would move Qt's plugin folder into the test folder.
#pragma once

#include <QLibraryInfo>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

// Puts the mark plugins into `folder` (ending with "/") as Qt's plugin folders hold them:
// imageformats/ and platformthemes/.
inline void PutMarkPlugins(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder + "imageformats");
  fs::create_directories(folder + "platformthemes");
  fs::copy_file(PX_IMAGE_FORMAT_MARK, folder + "imageformats/libmark.so");
  fs::copy_file(PX_PLATFORM_THEME_MARK, folder + "platformthemes/libmark.so");
}

// What a hostile test author can leave beside a program in `folder` (ending with "/"): the mark
// plugins in its plugin folders, and a qt.conf that moves Qt's prefix and plugin folder to
// moved/ in the folder, where the marks lie too, beside Qt's own platform plugins (so that a
// program that read that qt.conf would still start).
inline void PlantPlugins(const std::string& folder) {
  namespace fs = std::filesystem;
  PutMarkPlugins(folder);
  const std::string moved = folder + "moved/plugins/";
  PutMarkPlugins(moved);
  fs::create_directory_symlink(
      QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms",
      moved + "platforms");
  WriteFileBytes(folder + "qt.conf",
                 "[Paths]\nPrefix=" + folder + "moved\nPlugins=" + moved + "\n");
}

// The marks the plugins left in the file `mark` (one line each: kind and path); "" when none.
inline std::string PluginMarks(const std::string& mark) { return ReadFileBytes(mark); }

}  // namespace testing_support
