// As a user: a program of each build started as its own process under the fixture's window
// manager on a copy of the demo test whose question table is there but cannot be opened by the
// windows (a field they bind is missing or of a type its control cannot show, or a folder has
// the table's name) or whose memo file was cut short. The error comes once, Enter closes it, and
// the program ends without touching the test folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/x11_helpers.h"
#include "tests/builds/drill_fixture.h"
#include "tests/support/processes.h"
#include "tests/support/qt_test_main.h"
#include "tests/support/x_desktop.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// The demo test's question table.
constexpr const char* kTable = "NF30125.dbf";

// The demo table's fields with answera a logical field.
std::vector<engine::TFieldDef> AnswerAFlag() {
  std::vector<engine::TFieldDef> fields = samples::QuestionFields();
  for (engine::TFieldDef& f : fields) {
    if (f.Name == "ANSWERA") f = {"ANSWERA", 'L', 1, 0};
  }
  return fields;
}

// Replaces the demo's question table and memo file of `folder` by what `make` leaves there.
void ReplaceTable(const std::string& folder, const std::function<void(const std::string&)>& make) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (entry.path().stem() == "NF30125" && (ext == ".dbf" || ext == ".DBT" || ext == ".dbt"))
      fs::remove(entry.path());
  }
  make(folder + kTable);
}

// The demo's question table with its memo file cut short after the first record's memos.
void CutDemoMemoFile(const std::string& path) {
  WriteQuestionTable(path, samples::MakeRecords(DemoTestSource()));
  CutMemoFileAt(path, 2);
}

// The exit status of `pid` once it ends within `seconds`; -1 when it ends otherwise, -2 when it
// still runs then.
int WaitForEnd(ChildProcesses& children, pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Looked at without reaping: Wait reaps it and gives its status.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return children.Wait(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -2;
}

// The id of a visible window titled `title` that is not 629 x 431 (not a start window), polled
// for up to 20 s; "" when none appeared.
std::string WaitForBox(const std::string& title) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const QString& id :
         QString::fromStdString(VisibleWindowsTitled(title)).split('\n', Qt::SkipEmptyParts)) {
      const std::string geometry = XdoTool({"getwindowgeometry", id});
      if (geometry.find("Geometry: 629x431") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it take the focus
        return id.toStdString();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

// One program started on a broken copy of the demo test.
struct BadTableCase {
  const char* shot;  // the screenshot's name
  const char* program;
  const char* box_title;  // the program's name
  std::function<void(const std::string&)> make;
};

// One case to a test, so that a slow start on a busy machine costs no other case its time.
class X11DesktopBadTableTest : public DrillTest {
 protected:
  // The error comes once, Enter ends the program, and the test folder is as it was.
  void ExpectOneBoxThenTheEnd(const BadTableCase& c) {
    const std::string folder = (dir_ / "run") + "/";
    fs::create_directories(folder);
    CopyDemo(folder);
    ReplaceTable(folder, c.make);
    const std::string program = folder + fs::path(c.program).filename().string();
    fs::copy_file(c.program, program);
    const FolderSnapshot before = Snapshot(folder);
    ChildProcesses children;
    const pid_t pid = StartProgram(children, program, dir_ / "config", 90);
    ASSERT_GT(pid, 0);

    // The start window comes after the splash; the box stands over it.
    const std::string box = WaitForBox(c.box_title);
    SaveScreen(ArtefactDir() + "bad_table_" + c.shot + ".png");
    ASSERT_FALSE(box.empty()) << "no box";
    PressKeys({"Return"});
    const int status = WaitForEnd(children, pid, 15);
    EXPECT_EQ(status, 0) << (status == -2 ? "the program goes on after the box" : "");
    EXPECT_EQ(SnapshotChanges(before, Snapshot(folder)), "") << "files of the test folder changed";
  }
};

TEST_F(X11DesktopBadTableTest, AStudyTableWithoutItsObjectiveFieldEndsAfterOneBox) {
  ExpectOneBoxThenTheEnd({"no_objective", PX_VELKORIN, "Velkorin", [](const std::string& path) {
                            WriteBlankTable(path, QuestionFieldsWithout("OBJECTIVE"));
                          }});
}

TEST_F(X11DesktopBadTableTest, AnAnswerOfTheWrongTypeEndsTheStudyAfterOneBox) {
  ExpectOneBoxThenTheEnd({"answera_logical", PX_VELKORIN, "Velkorin",
                          [](const std::string& path) { WriteBlankTable(path, AnswerAFlag()); }});
}

TEST_F(X11DesktopBadTableTest, TheDrillWithoutItsFlagFieldEndsAfterOneBox) {
  ExpectOneBoxThenTheEnd({"drill_no_flag", PX_DRUMELLE, "Drumelle", [](const std::string& path) {
                            WriteBlankTable(path, QuestionFieldsWithout("DRUMEL"));
                          }});
}

TEST_F(X11DesktopBadTableTest, TheExamWithoutAnObjectiveFieldEndsAfterOneBox) {
  ExpectOneBoxThenTheEnd(
      {"exam_no_objective", PX_OSKAVANE, "Oskavane",
       [](const std::string& path) { WriteBlankTable(path, QuestionFieldsWithout("OBJECTIVE")); }});
}

TEST_F(X11DesktopBadTableTest, AFolderNamedLikeTheTableEndsTheStudyAfterOneBox) {
  ExpectOneBoxThenTheEnd({"folder_as_table", PX_VELKORIN, "Velkorin",
                          [](const std::string& path) { fs::create_directory(path); }});
}

// A memo file cut short is refused before any test: by each build.
TEST_F(X11DesktopBadTableTest, AMemoFileCutShortEndsTheStudyAfterOneBox) {
  ExpectOneBoxThenTheEnd({"cut_memo_study", PX_VELKORIN, "Velkorin", CutDemoMemoFile});
}

TEST_F(X11DesktopBadTableTest, AMemoFileCutShortEndsTheDrillAfterOneBox) {
  ExpectOneBoxThenTheEnd({"cut_memo_drill", PX_DRUMELLE, "Drumelle", CutDemoMemoFile});
}

TEST_F(X11DesktopBadTableTest, AMemoFileCutShortEndsTheExamAfterOneBox) {
  ExpectOneBoxThenTheEnd({"cut_memo_exam", PX_OSKAVANE, "Oskavane", CutDemoMemoFile});
}

}  // namespace
}  // namespace testing_support
