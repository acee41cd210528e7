// The objective window: its parts, the selection from the program's arguments, the start of the
// test with the controller's lists, and the refusals in place of a broken start.
#include "app/objective_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "app/building_test_dlg.h"
#include "app/question_selector.h"
#include "app/question_window.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "engine/engine.h"
#include "platform/gui/application.h"
#include "tests/app/app_fixture.h"

namespace testing_support {
namespace {

// Fixture that opens a test, shows the objective window and checks what a press of Start Test
// leaves behind.
class ObjectiveWindowTest : public AppTest {
 protected:
  app::TObjectiveWindow& Window() { return *context_->ObjectiveWindow(); }
  app::TControlForm& Control() { return *context_->ControlForm; }
  // Reads the check mark of each list line, in list order.
  std::vector<bool> Checks() {
    std::vector<bool> checks;
    for (int line = 0; line < Window().ObjectiveList->Count(); ++line)
      checks.push_back(Window().ObjectiveList->Checked(line));
    return checks;
  }
  // Start Test pressed as the user does: the handler runs guarded, and a box it shows brings
  // the activation back once control is in the loop again.
  void PressStart() {
    Window().NextBtn->click();
    // Lets posted events run, such as the reactivation after a box, before the test checks the
    // state.
    QCoreApplication::processEvents();
  }
  // Nothing of a start is left behind: no dialog, the normal cursor, the window still there.
  void ExpectNoStart(const std::string& what) {
    EXPECT_TRUE(Window().isVisible()) << what;
    EXPECT_TRUE(context_->BuildingTestDlg->isHidden()) << what;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << what;
    EXPECT_TRUE(context_->Questions->isHidden()) << what;
    // The selector is still there, because a successful start deletes it.
    EXPECT_NE(context_->QSelector, nullptr) << what;
    EXPECT_FALSE(context_->Test.TestRunning) << what;
  }
};

TEST_F(ObjectiveWindowTest, ThePartsOfTheWindow) {
  TestDefinition def;
  def.name = "Network Basics";
  def.questions = "25";
  def.time_limit = "45";
  def.objectives = {"Cabling", "Routing", "Security"};
  OpenTest(def, QuestionRows("Cabling", 3));
  app::TObjectiveWindow& w = Window();
  EXPECT_EQ(w.NumberOfQuestions->text(), "100") << "the design text before the activation";
  EXPECT_EQ(w.TotalTime->text(), "120");
  // Opening the window runs its activation, which fills the list and entries from the definition.
  OpenObjectiveWindow();
  EXPECT_EQ(w.windowTitle(), "Velkorin");
  EXPECT_EQ(w.size(), QSize(629, 431));
  EXPECT_TRUE(w.NextBtn->isDefault());
  EXPECT_EQ(w.NextBtn->text(), "&Start Test");
  EXPECT_EQ(w.SelectAllBtn->text(), "Select &All");
  EXPECT_EQ(w.SelectNoneBtn->text(), "Select &None");
  EXPECT_EQ(w.ObjectivesBox->title(), "Select objectives to be covered by this practice exam: ");
  EXPECT_EQ(w.OptionsBox->title(), "Options");
  EXPECT_EQ(w.InstructionsBox->title(), "Instructions");
  EXPECT_EQ(w.NumberOfQuestionsLabel->text(), "Number of Questions:");
  EXPECT_EQ(w.TimeLimitLabel->text(), "Time Limit (minutes):");
  EXPECT_EQ(w.InstructionsText->toPlainText(),
            "Select the objectives you wish to \ncover by checking or unchecking \nitems in the "
            "list at left. \n\nOptionally, you can override the \ndefault time limit and number "
            "of \nquestions by entering new values \nin the fields above. To start the \ntest "
            "press the button below.");
  EXPECT_TRUE(w.InstructionsText->isReadOnly());
  EXPECT_EQ(w.ObjectiveList->ListStyle(), components::TrsListModel::lsCheckbox);
  EXPECT_TRUE(w.ObjectiveList->AutoCheck());
  EXPECT_EQ(w.ObjectiveList->Separators(), components::TrsListModel::spNone);
  EXPECT_EQ(w.ObjectiveList->ItemHeight(), 16);
  EXPECT_FALSE(w.ObjectiveList->HorzScrollBar());
  EXPECT_TRUE(w.IniObjectiveList->isHidden());
  // The activation: the objectives all checked, the entries and the name from the definition.
  EXPECT_EQ(w.ObjectiveList->Items(), (std::vector<std::string>{"Cabling", "Routing", "Security"}));
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(w.NumberOfQuestions->text(), "25");
  EXPECT_EQ(w.TotalTime->text(), "45");
  EXPECT_EQ(w.TestName->text(), "Network Basics");
}

TEST_F(ObjectiveWindowTest, ClicksSelectAndClearTheMarksAndTheEntries) {
  TestDefinition def;
  def.objectives = {"One", "Two", "Three"};
  OpenTest(def, QuestionRows("One", 3));
  OpenObjectiveWindow();
  app::TObjectiveWindow& w = Window();
  w.SelectNoneBtn->click();
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false}));
  w.SelectAllBtn->click();
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true, true}));
  // A click toggles the line's mark and leaves no line highlighted.
  const QRect line = w.ObjectiveList->visualItemRect(w.ObjectiveList->item(1));
  QTest::mouseClick(w.ObjectiveList->viewport(), Qt::LeftButton, {}, line.center());
  EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true}));
  // -1 means no line is current after the click.
  EXPECT_EQ(w.ObjectiveList->ItemIndex(), -1);
  // A click into an entry selects its whole text, after the caret was placed.
  for (QLineEdit* edit :
       {static_cast<QLineEdit*>(w.NumberOfQuestions), static_cast<QLineEdit*>(w.TotalTime)}) {
    edit->deselect();
    // Clicks near the left edge, at x = 3 and half the height, so the caret lands first and the
    // whole text is then selected.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
    EXPECT_EQ(edit->selectedText(), edit->text()) << edit->objectName().toStdString();
  }
}

TEST_F(ObjectiveWindowTest, TheArgumentsSelectTheirObjectivesOnEveryActivation) {
  struct Case {
    QStringList arguments;
    std::vector<bool> checks;
    const char* what;
  } cases[] = {
      {{"2", "5"}, {false, true, false, false, true}, "two objectives"},
      {{"0", "-1", "x", "9"}, {false, false, false, false, false}, "none names a line"},
      {{}, {true, true, true, true, true}, "no arguments: all"},
  };
  TestDefinition def;
  def.objectives = {"A", "B", "C", "D", "E"};
  for (const Case& c : cases) {
    OpenTest(def, QuestionRows("A", 3));
    context_->Arguments = c.arguments;
    OpenObjectiveWindow();
    EXPECT_EQ(Checks(), c.checks) << c.what;
    Window().SelectAllBtn->click();
    // Select All, then a new activation, must bring back the arguments' selection.
    Window().RunActivation();
    EXPECT_EQ(Checks(), c.checks) << c.what << ", again";
    // Arguments that name no line show no box.
    EXPECT_TRUE(services_->CallsOf("MessageBox").empty()) << c.what;
    // Resets the context and the engine so that each case opens a fresh test.
    context_.reset();
    engine::ResetEngine();
  }
}

TEST_F(ObjectiveWindowTest, OnlyTheFirstThirtyObjectivesCount) {
  TestDefinition def;
  def.objectives.clear();
  for (int k = 1; k <= 32; ++k) def.objectives.push_back("Objective " + std::to_string(k));
  // The only questions belong to objective 31, which sits at index 30, beyond the first 30.
  OpenTest(def, QuestionRows("Objective 31", 3));
  OpenObjectiveWindow();
  Window().SelectNoneBtn->click();
  // Checking only index 30 (objective 31) must count as no selection.
  Window().ObjectiveList->SetChecked(30, true);
  services_->AnswerBox(platform::kResultOk, "You must select at least one objective to test on.");
  PressStart();
  ExpectNoStart("objective 31 only");
  EXPECT_EQ(Control().userAnswers.Count(), 0) << "nothing seeded";
  // A refused start never seeds the random draw.
  EXPECT_TRUE(services_->CallsOf("RandomSeed").empty());
  EXPECT_EQ(Checks().size(), 32u);
  // No arguments were given, so the activation after the box checks every line again.
  EXPECT_TRUE(Checks()[0]) << "the activation after the box restored the selection";
}

TEST_F(ObjectiveWindowTest, AStartAfterAStoppedOneBuildsTheTest) {
  TestDefinition def;
  def.questions = "10";
  def.time_limit = "60";
  def.objectives = {"One", "Two"};
  auto rows = QuestionRows("One", 3);
  // Record 4 is the only "Two" question.
  rows.push_back(QuestionRow("Two"));  // the last record: never drawn
  OpenTest(def, rows);
  OpenObjectiveWindow();

  // Objective two alone has nothing to draw.
  Window().ObjectiveList->SetChecked(0, false);
  Window().NumberOfQuestions->setText("3");
  Window().TotalTime->setText("30");
  services_->AnswerBox(platform::kResultOk,
                       "A total of 0 questions are available for the objectives that you have "
                       "selected.");
  PressStart();
  ExpectNoStart("nothing to draw");
  // The time entry's 30 minutes are stored even though the start is refused.
  EXPECT_EQ(context_->Values.MinutesLeft, 30);
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true})) << "the activation ran after the box";
  // The activation after the box puts the definition's 10 back in the entry.
  EXPECT_EQ(Window().NumberOfQuestions->text(), "10");

  // QPointer becomes null once the selector is deleted.
  QPointer<QWidget> selector = context_->QSelector;
  Window().NumberOfQuestions->setText("3");
  services_->set_random_seed(4242);
  PressStart();
  EXPECT_TRUE(Window().isHidden());
  EXPECT_TRUE(context_->Questions->isVisible());
  EXPECT_TRUE(context_->BuildingTestDlg->isHidden());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(context_->Test.TestRunning);
  EXPECT_EQ(context_->Test.QuestionCount, 3);
  EXPECT_EQ(context_->Test.CurrentItem, 1);
  EXPECT_EQ(context_->QSelector, nullptr);
  // Runs pending deleteLater calls, so the selector's deletion becomes visible through the
  // QPointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(selector.isNull());
  for (const app::TTestList* list :
       {&Control().userAnswers, &Control().QuestionList, &Control().marked, &Control().incompletes,
        &Control().Objective, &Control().ObjectiveNo}) {
    // After the start, each of these lists holds only a leading "0" entry, and the current item is
    // 1.
    EXPECT_EQ(list->Entries(), std::vector<std::string>{"0"});
  }
  // RecordNo and the correct answers get a leading "0" entry plus one entry per drawn question: 1
  // + 3 = 4.
  ASSERT_EQ(Control().RecordNo.Count(), 4);
  EXPECT_EQ(Control().correctAnswers.Count(), 4);
  EXPECT_EQ(Control().RecordNo[0], "0");
  std::set<std::string> drawn(Control().RecordNo.Entries().begin() + 1,
                              Control().RecordNo.Entries().end());
  // The three drawn records are 1, 2 and 3, in any order; record 4 is never among them.
  EXPECT_EQ(drawn, (std::set<std::string>{"1", "2", "3"}));
  // The question table is positioned on the first drawn record.
  EXPECT_EQ(std::to_string(context_->Questions->QuestionTable->RecNo()), Control().RecordNo[1]);
  EXPECT_EQ(Control().OnTest->text(), "3");
  // The total is the number of records in the table, not the number drawn.
  EXPECT_EQ(Control().TotalQuestions->text(), "4");
  EXPECT_EQ(Control().PointsPerQuestion->text(), "250") << "10 capped to the 4 records";
  EXPECT_EQ(Control().AllObjectives->Items(), (QStringList{"One", "Two"}));
}

TEST_F(ObjectiveWindowTest, ThePointsFollowTheDefinitionsCount) {
  struct Case {
    std::string questions;
    int records;
    QString points;
  } cases[] = {{"3", 5, "333.333333333489"},  {"8", 9, "125"},  {"16", 17, "62.5"},
               {"48", 49, "20.833333333343"}, {"40", 25, "40"}, {"0", 3, ""}};
  for (const Case& c : cases) {
    TestDefinition def;
    def.questions = c.questions;
    OpenTest(def, QuestionRows("Objective one", c.records));
    OpenObjectiveWindow();
    // The points do not depend on this entry: two questions are drawn in every case.
    Window().NumberOfQuestions->setText("2");  // the draw takes the entry
    PressStart();
    EXPECT_EQ(Control().PointsPerQuestion->text(), c.points) << c.questions;
    EXPECT_EQ(context_->Test.QuestionCount, 2) << c.questions;
    context_.reset();
    // Pending deletions are flushed before the engine is reset for the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine::ResetEngine();
  }
}

// Each case sets the two entries, expects one box with the given text, and checks that nothing was
// started or changed.
TEST_F(ObjectiveWindowTest, EntriesThatCannotStartATestAreRefused) {
  // (A count in the test definition that is no number ends the program at start-up.)
  struct Case {
    QString number, time;
    QString box;
  } cases[] = {
      {"0", "60", "The number of questions must be at least 1."},
      {"-4", "60", "The number of questions must be at least 1."},
      {"many", "60", "'many' is not a valid integer value."},
      {"5", "1.5", "'1.5' is not a valid integer value."},
  };
  for (const Case& c : cases) {
    OpenTest({}, QuestionRows("Objective one", 6));
    OpenObjectiveWindow();
    Window().NumberOfQuestions->setText(c.number);
    Window().TotalTime->setText(c.time);
    const int minutes = context_->Values.MinutesLeft;
    services_->AnswerBox(platform::kResultOk, c.box);
    PressStart();
    const std::string what = c.box.toStdString();
    ExpectNoStart(what);
    // The box's second argument is its message text.
    EXPECT_EQ(services_->CallsOf("MessageBox").back().args[1], c.box) << what;
    EXPECT_TRUE(services_->CallsOf("RandomSeed").empty()) << what;
    EXPECT_EQ(Control().userAnswers.Count(), 0) << what << ": converted before any change";
    // Unlike a start refused for lack of questions, a refused entry leaves the stored minutes
    // unchanged.
    EXPECT_EQ(context_->Values.MinutesLeft, minutes) << what;
    context_.reset();
    engine::ResetEngine();
  }
}

}  // namespace
}  // namespace testing_support
