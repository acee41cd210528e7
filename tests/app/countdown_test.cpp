// The question window's countdown, tick by tick through its handler: the status line, the item
// review's time label, the expiry box and the one grading it leads to.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/item_review_window.h"
#include "app/objective_window.h"
#include "app/question_window.h"
#include "app/results_window.h"
#include "app/test_controller.h"
#include "tests/app/app_fixture.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {
namespace {

constexpr const char* kExpired =
    "The time allocated for this test has expired. Your test will now be graded.";

class CountdownTest : public AppTest {
 protected:
  // A built test of three questions whose select note is "Choose two.", standing on item 1.
  void StartTest() {
    TestDefinition def;
    def.questions = "3";
    def.write_scores = "0";
    samples::QuestionRecord row = QuestionRow("Objective one", "A");
    row.texts["SELECTNOTE"] = "Choose two.";
    GradingOpenTest("t", def, std::vector(3, row));
    GradingStartTest(3);
    GradingStoreAnswers(3, [](const std::string&, const std::string&) { return "A"; });
  }
  app::TQuestions& Questions() { return *context_->Questions; }
  QString Status() { return Questions().StatusLine->SimpleText(); }
  QString TimeLabel() { return context_->ItemReview->TimeLabel->text(); }
  // How many times the test was graded: each grading appends one objective number per
  // stored question.
  int Gradings() { return (context_->ControlForm->ObjectiveNo.Count() - 1) / 3; }
};

TEST_F(CountdownTest, EachTickLowersTheMinutesAndWritesBothDisplays) {
  StartTest();
  ASSERT_TRUE(Questions().Countdown->isActive());
  EXPECT_EQ(Questions().Countdown->interval(), 60000);
  const struct {
    int before;
    const char* status;
    const char* label;
  } cases[] = {
      {45, "Choose two.  Time remaining: 44 minutes", "Time remaining: 44 minutes"},
      {3, "Choose two.  Time remaining: 2 minutes", "Time remaining: 2 minutes"},
      {2, "Choose two.  Time remaining: 1 minute", "Time remaining: 1 minute"},
  };
  for (const auto& c : cases) {
    context_->Values.MinutesLeft = c.before;
    Questions().CountdownTimer();
    EXPECT_EQ(Status(), c.status) << c.before;
    EXPECT_EQ(TimeLabel(), c.label) << c.before;
    EXPECT_EQ(context_->Values.MinutesLeft, c.before - 1);
  }
  EXPECT_EQ(Gradings(), 0);
  EXPECT_TRUE(Questions().Countdown->isActive());
}

TEST_F(CountdownTest, TheLastMinuteExpiresTheTestAndGradesItOnce) {
  for (const int before : {1, 0}) {
    context_.reset();
    StartTest();
    context_->Values.MinutesLeft = before;
    int boxes = 0;
    services_->AnswerBox(platform::kResultOk, kExpired);
    services_->set_box_observer([&](const QString&, QWidget*) {
      ++boxes;
      EXPECT_EQ(Status(), "Time Expired");
      EXPECT_EQ(Gradings(), 0) << "graded after the box is closed";
      // A tick that arrives while the box is open does nothing.
      Questions().CountdownTimer();
    });
    Questions().CountdownTimer();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(TimeLabel(), QString("Time remaining: %1 minutes").arg(before - 1));
    EXPECT_EQ(context_->Values.MinutesLeft, before - 1);
    EXPECT_EQ(Gradings(), 1);
    EXPECT_FALSE(Questions().Countdown->isActive());
    EXPECT_TRUE(context_->Results->isVisible());
    services_->set_box_observer(nullptr);
    // Once graded, a tick changes nothing.
    Questions().CountdownTimer();
    EXPECT_EQ(Gradings(), 1);
    EXPECT_EQ(context_->Values.MinutesLeft, before - 1);
  }
}

// The extreme limits of 32 bits, from the test definition and typed into the objective window:
// a limit below 1 starts the count at 0 and expires at the first tick, as a limit of 0 does;
// no limit makes the count overflow.
TEST_F(CountdownTest, AnyLimitCountsWithoutOverflowAndOneBelow1ExpiresAtTheFirstTick) {
  const struct {
    int limit;
    int start;          // MinutesLeft once the test is built
    const char* shown;  // the time label after the first tick
    bool expires;
  } cases[] = {
      {INT_MIN, 0, "Time remaining: -1 minutes", true},
      {INT_MIN + 1, 0, "Time remaining: -1 minutes", true},
      {-1, 0, "Time remaining: -1 minutes", true},
      {0, 0, "Time remaining: -1 minutes", true},
      {1, 1, "Time remaining: 0 minutes", true},
      {INT_MAX, INT_MAX, "Time remaining: 2147483646 minutes", false},
  };
  for (const auto& c : cases) {
    for (const bool typed : {false, true}) {
      SCOPED_TRACE(std::to_string(c.limit) + (typed ? " typed" : " in the test definition"));
      context_.reset();
      TestDefinition def;
      def.questions = "3";
      def.write_scores = "0";
      def.time_limit = typed ? "90" : std::to_string(c.limit);
      GradingOpenTest("t", def, std::vector(3, QuestionRow("Objective one", "A")));
      OpenObjectiveWindow();
      context_->ObjectiveWindow()->NumberOfQuestions->setText("3");
      if (typed) context_->ObjectiveWindow()->TotalTime->setText(QString::number(c.limit));
      context_->ObjectiveWindow()->NextBtn->click();
      ASSERT_TRUE(context_->Test.TestRunning);
      GradingStoreAnswers(3, [](const std::string&, const std::string&) { return "A"; });
      EXPECT_EQ(context_->Values.MinutesLeft, c.start);
      if (c.expires) services_->AnswerBox(platform::kResultOk, kExpired);
      Questions().CountdownTimer();
      EXPECT_EQ(TimeLabel(), c.shown);
      if (c.expires) {
        EXPECT_EQ(Status(), "Time Expired");
      } else {
        EXPECT_TRUE(Status().endsWith(QString("  ") + c.shown)) << Status().toStdString();
      }
      EXPECT_EQ(Gradings(), c.expires ? 1 : 0);
      EXPECT_EQ(Questions().Countdown->isActive(), !c.expires);
    }
  }
  // However the count got there, a tick at the smallest int holds it and expires.
  context_->Values.MinutesLeft = INT_MIN;
  services_->AnswerBox(platform::kResultOk, kExpired);
  Questions().CountdownTimer();
  EXPECT_EQ(context_->Values.MinutesLeft, INT_MIN);
  EXPECT_EQ(Gradings(), 1);
}

TEST_F(CountdownTest, GradingStopsTheCountdown) {
  StartTest();
  context_->ControlForm->GradeTest();
  EXPECT_FALSE(Questions().Countdown->isActive());
  context_->Values.MinutesLeft = 1;
  Questions().CountdownTimer();
  EXPECT_EQ(context_->Values.MinutesLeft, 1);
  EXPECT_EQ(Gradings(), 1);
}

TEST_F(CountdownTest, NoTickCountsBeforeTheTestIsBuilt) {
  GradingOpenTest("t", {}, {QuestionRow("Objective one", "A")});
  context_->Values.MinutesLeft = 1;
  const QString status = Status();
  context_->Questions->CountdownTimer();
  EXPECT_EQ(context_->Values.MinutesLeft, 1);
  EXPECT_EQ(Status(), status);
  EXPECT_FALSE(context_->Results->isVisible());
}

}  // namespace
}  // namespace testing_support
