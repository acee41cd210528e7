// Helpers of the X11 suites: the demo test copied into a test folder, screenshots in the artefact
// folder, and a built program started as its own process.
#include "tests/app/x11_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/demo_copy.h"
#include "tests/support/processes.h"
#include "tests/support/qt_test_main.h"
#include "tests/support/x_desktop.h"

namespace testing_support {

void CopyDemo(const std::string& folder) { CopyDemoFolder(PX_DEMO_DIR, folder); }

// Each ASSERT here returns only from this helper, so a failed wait or save is recorded and the
// caller goes on. Waiting for exposure and processing pending events first lets grab() copy the
// window as painted rather than before its first paint.
void SaveScreenshot(QWidget* window, const char* name) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QCoreApplication::processEvents();
  const QImage shot = window->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(ArtefactDir() + name)));
}

// Two xdotool steps. The search lists the ids of visible windows whose title matches the pattern
// `name`, and a geometry query follows for each id. The result holds the text after "Geometry: "
// up to the end of that line, such as "629x431". An id whose output lacks that marker adds
// nothing, and a failed or timed-out search (5 s) gives an empty list.
std::vector<std::string> VisibleWindowSizes(const std::string& name) {
  QProcess search;
  search.start("xdotool", {"search", "--onlyvisible", "--name", QString::fromStdString(name)});
  search.waitForFinished(5000);
  std::vector<std::string> sizes;
  for (const QString& id :
       QString(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    QProcess geometry;
    geometry.start("xdotool", {"getwindowgeometry", id});
    geometry.waitForFinished(5000);
    const QString out = geometry.readAllStandardOutput();
    const qsizetype at = out.indexOf("Geometry: ");
    // 10 is the length of "Geometry: ", so mid() starts at the size itself.
    if (at >= 0) sizes.push_back(out.mid(at + 10).section('\n', 0, 0).trimmed().toStdString());
  }
  return sizes;
}

// The lambda runs in the child. It sets the profile folder and the X platform, leaves for "/" and
// replaces itself with the program. It returns 126 only when chdir fails and 127 only when execl
// comes back, which it does just on failure.
pid_t StartProgram(ChildProcesses& children, const std::string& program, const std::string& config,
                   unsigned alarm_seconds) {
  return children.Start(
      [&] {
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // From another folder: the program finds its test through its own path.
        if (::chdir("/") != 0) return 126;
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        return 127;
      },
      alarm_seconds);
}

// Polls every 200 ms for up to 40 s for a visible window titled exactly `title` and sized 629x431,
// the start window's size. It then kills the program. A Wait result of -1 is what this check takes
// to mean the program was still running until the kill.
void ExpectProgramShowsStartWindow(const std::string& built, const std::string& folder,
                                   const std::string& program_name, const std::string& title,
                                   const std::string& config) {
  const std::string program = folder + program_name;
  std::filesystem::copy_file(built, program);
  ChildProcesses children;
  const pid_t pid = StartProgram(children, program, config, 60);
  ASSERT_GT(pid, 0);
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& size : VisibleWindowSizes("^" + title + "$")) {
      shown |= size == "629x431";
    }
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(shown) << "no visible start window of " << program_name << " within the deadline";
  children.Kill(pid);
  EXPECT_EQ(children.Wait(pid), -1) << "the program ended on its own";
}

// The demo and the program are copied before the snapshot is taken, so FolderChanges reports only
// what the run itself changed.
ProgramRun::ProgramRun(const std::string& built, const std::string& test_folder,
                       const std::string& name, const std::string& config)
    : folder(test_folder) {
  CopyDemo(folder);
  const std::string program = folder + name;
  std::filesystem::copy_file(built, program);
  before = Snapshot(folder);
  pid = StartProgram(children, program, config, 110);
}

std::string ProgramRun::FolderChanges() const { return SnapshotChanges(before, Snapshot(folder)); }

// Every .ini file under `config` replaces `text` in turn. With several such files, only the last
// one the walk visits is returned. A missing folder gives "".
std::string ScoreFileText(const std::string& config) {
  std::string text;
  if (!std::filesystem::exists(config)) return text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(config)) {
    if (entry.path().extension() != ".ini") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return text;
}

// Returns the first item's window id, or "" after recording a failure. The objective window
// carries the same title as the start window, so `start` is also handed to WaitForWindow.
std::string StartTestThroughX(const std::string& title, const std::vector<int>& rows, int questions,
                              const std::function<void(const char*)>& shot) {
  const std::string start = WaitForWindow(title);
  if (start.empty()) {
    ADD_FAILURE() << "no start window";
    return "";
  }
  shot("start");
  ClickAt(start, 576, 408);  // Next
  const std::string objectives = WaitForWindow(title, start);
  if (objectives.empty()) {
    ADD_FAILURE() << "no objective window";
    return "";
  }
  ClickAt(objectives, 174, 379);                                 // Select None
  // Boxes are 16 pixels apart from y 140: row 0 is clicked at 140, row 2 at 172.
  for (int row : rows) ClickAt(objectives, 24, 140 + 16 * row);  // the row's box
  ClickAt(objectives, 571, 143);                                 // Number of Questions
  // Selecting all and deleting first leaves only the typed count in the field.
  PressKeys({"ctrl+a", "BackSpace"});
  TypeText(std::to_string(questions));
  shot("objectives");
  ClickAt(objectives, 566, 387);  // Start Test
  const std::string first = WaitForWindow("Item 1 of " + std::to_string(questions));
  if (first.empty()) {
    ADD_FAILURE() << "Start Test showed no first item";
    return "";
  }
  // A wait dialog that stays is only reported; the first item's id is still returned.
  if (!WaitUntilGone("Please Wait")) ADD_FAILURE() << "the wait dialog stays";
  return first;
}

}  // namespace testing_support
