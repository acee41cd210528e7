// The three builds on a test whose name, objectives and select notes hold markup: every label
// that shows them shows the characters as written, and an image the markup names is never read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "app/objective_window.h"
#include "app/question_window.h"
#include "app/results_window.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "builds/drill/drill_context.h"
#include "builds/exam/exam_context.h"
#include "platform/gui/text.h"
#include "tests/app/app_fixture.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {
namespace {

// A name that Qt would take for rich text: an image read from /dev/zero (which never ends), a
// bold run, a word in angle brackets and an entity.
const char kName[] = "<img src=\"/dev/zero\">Zero <b>C++ <Advanced></b> &amp; more";
const char kNote[] = "<img src=\"/dev/zero\"><i>note</i> &lt;";
const char kObjectiveOne[] = "<b>Bold</b> objective";
const char kObjectiveTwo[] = "Tom &amp; <Jerry>";

enum class Build { kStudy, kDrill, kExam };

// The resident memory of this process, in bytes.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

class DataTextTest : public AppTest {
 protected:
  std::unique_ptr<app::TAppContext> MakeContext() override {
    switch (build_) {
      case Build::kDrill:
        return std::make_unique<drill::TDrillContext>();
      case Build::kExam:
        return std::make_unique<exam::TExamContext>();
      default:
        return std::make_unique<app::TAppContext>();
    }
  }
  std::string ProgramName() const override {
    return build_ == Build::kExam ? "Oskavane" : build_ == Build::kDrill ? "Drumelle" : "Velkorin";
  }

  // Writes the hostile test, creates the windows and returns the resident memory before the
  // start window reads the test definition.
  long WriteAndCreate() {
    TestDefinition def;
    def.name = kName;
    def.questions = "2";
    def.objectives = {kObjectiveOne, kObjectiveTwo};
    std::vector<samples::QuestionRecord> rows;
    for (const char* objective : {kObjectiveOne, kObjectiveTwo, "Filler"}) {
      samples::QuestionRecord row = QuestionItemRow({"Yes", "No", "Maybe", "Never"}, "A", kNote);
      row.texts["OBJECTIVE"] = objective;
      row.flags["DRUMEL"] = true;
      rows.push_back(row);
    }
    WriteTestDefinition(folder() + "t.ini", def);
    WriteQuestionTable(folder() + "t.dbf", rows);
    CreateWindows();
    return ResidentBytes();
  }

  // Draws every visible window (which lays its labels out, where rich text would load its
  // images) and checks each label that shows a "<" or "&": plain text. Collects the names of
  // the labels that show the test's name, and of those that show the select note.
  void Sweep() {
    for (QWidget* window : ContextSlots(*context_)) {
      if (window == nullptr) continue;
      if (window->isVisible()) window->grab();
      for (QLabel* label : window->findChildren<QLabel*>()) {
        const QString text = label->text();
        if (!text.contains('<') && !text.contains('&')) continue;
        const std::string name = label->objectName().toStdString();
        EXPECT_EQ(label->textFormat(), Qt::PlainText)
            << window->objectName().toStdString() << "/" << name;
        if (text == kName) name_labels_.insert(name);
        if (text.startsWith(kNote)) note_labels_.insert(name);
      }
    }
  }

  // Start, Next, Start Test (or Start), then grading: every window that shows the test's data.
  void WalkThrough() {
    ASSERT_TRUE(ShowAndActivate(context_->StartUp));
    Sweep();
    context_->StartUp->NextBtnClick();
    ASSERT_TRUE(WaitForActivation(context_->Disclaimer));
    Sweep();
    auto* start = context_->Disclaimer->findChild<QPushButton*>("NextBtn");
    ASSERT_NE(start, nullptr);
    start->click();
    ASSERT_TRUE(context_->Test.TestRunning) << "no test was built";
    ASSERT_TRUE(WaitForActivation(context_->Questions));
    Sweep();
    GradingStoreAnswers(2, [](const std::string&, const std::string& correct) { return correct; });
    context_->ControlForm->GradeTest();
    ASSERT_TRUE(WaitForActivation(context_->Results));
    Sweep();
  }

  std::set<std::string> name_labels_;
  std::set<std::string> note_labels_;
  Build build_ = Build::kStudy;
};

TEST_F(DataTextTest, EveryBuildShowsNamesAndNotesAsWrittenAndReadsNoImage) {
  const struct {
    Build build;
    const char* name;
    std::set<std::string> name_labels;  // the labels that show the test's name
    std::set<std::string> note_labels;  // the labels that show the select note
  } cases[] = {
      {Build::kStudy,
       "study",
       {"TestNameLabel", "TestName", "TestTitle"},
       {"WenSelectNote", "SimplePanel"}},
      {Build::kDrill, "drill", {"TestNameLabel", "TestName", "TestTitle"}, {"WenSelectNote"}},
      {Build::kExam,
       "practice exam",
       {"TestNameLabel", "TestName", "TestTitle"},
       {"WenSelectNote", "SelectNoteLabel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    build_ = c.build;
    SetUp();
    const long before = WriteAndCreate();
    name_labels_.clear();
    note_labels_.clear();
    WalkThrough();
    EXPECT_EQ(name_labels_, c.name_labels);
    EXPECT_EQ(note_labels_, c.note_labels);
    if (c.build != Build::kExam) {
      auto* group = context_->StartUp->findChild<QGroupBox*>("TestNameBox");
      EXPECT_EQ(group->title(), platform::gui::DataCaption(kName)) << "\"&\" shows as itself";
    }
    const QListWidget* analysis = context_->Results->ObjectiveAnalysisList;
    ASSERT_GE(analysis->count(), 2);
    EXPECT_TRUE(analysis->item(0)->text().contains(kObjectiveOne));
    EXPECT_TRUE(analysis->item(1)->text().contains(kObjectiveTwo));
    const long grown = ResidentBytes() - before;
    EXPECT_LT(grown, 32L << 20) << "resident memory grew by " << (grown >> 20) << " MiB";
  }
}

}  // namespace
}  // namespace testing_support
