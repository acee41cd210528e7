// The test controller: the build of the test (correct answers, the "Please Wait" dialog and the
// hourglass meanwhile), the display line of a question and the per-question lists.
#include "app/test_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>
#include <map>

#include "app/building_test_dlg.h"
#include "app/objective_window.h"
#include "app/question_window.h"
#include "app/start_window.h"
#include "components/core/wen_dataset.h"
#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/work_area.h"
#include "platform/gui/guarded.h"
#include "tests/app/app_fixture.h"

namespace testing_support {
namespace {

// A data link on the question table that notes, at every record move, whether the "Please Wait"
// dialog stands exposed and the hourglass is up.
class WatchingLink : public components::TWenDataLink {
 public:
  int moves = 0;
  int waiting = 0;  // moves seen with the dialog exposed and the hourglass up

 protected:
  // Called at each record move of the linked table. A move counts as waiting only if the dialog is
  // visible, has a native window that is exposed, and the override cursor is the hourglass.
  void RecordChanged(components::TWenField*) override {
    ++moves;
    app::TBuildingTestDlg* dialog = app::Ctx().BuildingTestDlg;
    const QCursor* cursor = QApplication::overrideCursor();
    if (dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed() &&
        cursor && cursor->shape() == Qt::WaitCursor) {
      ++waiting;
    }
  }
};

// A question table whose check fields are text, C(5).
void WriteTextFlagTable(const std::string& path,
                        const std::vector<std::array<std::string, 5>>& flags) {
  // The objective is fixed, and each array gives the five check-field texts of one record.
  WriteQuestionTextFlagTable(path, "Objective one", flags);
}

class TestControllerTest : public AppTest {
 protected:
  app::TControlForm& Control() { return *context_->ControlForm; }
  // Starts a test of every record but the last from the objective window.
  void StartAll(int questions) {
    OpenObjectiveWindow();
    context_->ObjectiveWindow()->NumberOfQuestions->setText(QString::number(questions));
    context_->ObjectiveWindow()->NextBtn->click();
  }
  // The correct answers by record number.
  std::map<std::string, std::string> AnswersByRecord() {
    std::map<std::string, std::string> answers;
    // Starts at 1 because entry 0 of the lists is the placeholder "0".
    for (int i = 1; i < Control().RecordNo.Count(); ++i)
      answers[Control().RecordNo[i]] = Control().correctAnswers[i];
    return answers;
  }
};

TEST_F(TestControllerTest, TheCorrectAnswersAreTheTickedLettersInOrder) {
  // The last row has another objective and is not asked. Ticked letters come out in alphabetical
  // order whatever order they are given in, so "EA" yields "AE".
  OpenTest({}, {QuestionRow("Objective one", ""), QuestionRow("Objective one", "BD"),
                QuestionRow("Objective one", "EA"), QuestionRow("Objective one", "ABCDE"),
                QuestionRow("Filler")});
  StartAll(4);
  EXPECT_EQ(AnswersByRecord(), (std::map<std::string, std::string>{
                                   {"1", ""}, {"2", "BD"}, {"3", "AE"}, {"4", "ABCDE"}}));
  EXPECT_EQ(Control().correctAnswers[0], "0");
}

TEST_F(TestControllerTest, TrueInATextFieldCountsInAnyCase) {
  WriteTestDefinition(folder() + "t.ini", {});
  // Only "true" in any case counts as ticked, while "false" and "yes" do not: the first record
  // gives "AC" and the second gives "B".
  WriteTextFlagTable(
      folder() + "t.dbf",
      {{"TRUE", "false", "true", "", "yes"}, {"False", "True", "", "", ""}, {"", "", "", "", ""}});
  CreateWindows();
  ShowAndActivate(context_->StartUp);
  StartAll(2);
  EXPECT_EQ(AnswersByRecord(), (std::map<std::string, std::string>{{"1", "AC"}, {"2", "B"}}));
}

TEST_F(TestControllerTest, ThePleaseWaitDialogAndTheHourglassStandDuringTheWalk) {
  OpenTest({}, QuestionRows("Objective one", 6));
  WatchingLink link;
  link.SetDataSource(context_->Questions->QuestionTable.get());
  StartAll(3);
  // Six records give at least five moves for the walk, plus three for the three questions built.
  EXPECT_GE(link.moves, 5 + 3) << "the walk and the build's moves";
  EXPECT_EQ(link.waiting, link.moves - 1) << "all but the first item's move after the build";
  EXPECT_TRUE(context_->BuildingTestDlg->isHidden());
  // Once the build is over the dialog is gone, the cursor is restored and the question window is
  // on screen.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(context_->Questions->isVisible());
  // Detaches the link before it goes out of scope with the table still alive.
  link.SetDataSource(nullptr);
}

TEST(DisplayLineTest, TheFirstLineCutToItsPlace) {
  const std::string ten = "ABCDEFGHIJ";
  // These lengths sit on either side of the 64-character cut: 64 stays whole, while 65 is cut to
  // 64 and given "...". A 62-character first line plus its CRLF still fits in 64.
  const std::string s61(61, 'x'), s62(62, 'y'), s64(64, 'z'), s65(65, 'w');
  struct Case {
    std::string question, line;
    const char* what;
  } cases[] = {
      {ten + "\r\nsecond line", ten + "...", "two lines"},
      {s64, s64, "one line of 64"},
      {s65, s65.substr(0, 64) + "...", "one line of 65"},
      {s61 + "\r\nmore", s61 + "...", "first line of 61"},
      {s62 + "\r\nmore", s62 + "\r\n...", "first line of 62 keeps its line end"},
      {"  " + ten + "\r\nmore", "ABCDEFGH...", "two leading blanks count in the cut"},
      {"Caf\xe9", "Caf\xe9", "an accented letter at the end stays"},
      {"\t Question \r\n", "Question", "blanks and control characters trimmed"},
      {"", "", "empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::TControlForm::DisplayLine(c.question), c.line) << c.what;
  }
}

TEST_F(TestControllerTest, AnIndexOutsideAListIsShownByTheHandler) {
  // ResetToPlaceholder leaves the single entry "0", so Add returns index 1, and Insert at 2, the
  // end, is still allowed.
  app::TTestList list;
  list.ResetToPlaceholder();
  EXPECT_EQ(list.Add("12"), 1);
  list.Set(1, "13");
  list.Insert(2, "14");
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"0", "13", "14"}));
  // An index past the end (4 of 3 entries) or below zero throws std::out_of_range.
  EXPECT_THROW(list.Insert(4, "x"), std::out_of_range);
  EXPECT_THROW(list.Set(-1, "x"), std::out_of_range);
  services_->AnswerBox(platform::kResultOk, "List index out of bounds (5)");
  // Inside RunGuarded the out-of-range read shows the scripted box instead of escaping, and
  // ScriptDone confirms that box was used.
  platform::gui::RunGuarded([&] { (void)list[5]; });
  EXPECT_TRUE(services_->ScriptDone());
}

}  // namespace
}  // namespace testing_support
