// The practice-exam build from its start window to the built test: the start window's keys and
// summary, the confirmation and its Start, the draw over every objective, the test length that
// follows the draw, the end when there is no question, and the score report and keys.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/building_test_dlg.h"
#include "app/item_review_window.h"
#include "app/results_window.h"
#include "app/window_support.h"
#include "builds/exam/exam_controller.h"
#include "builds/exam/exam_disclaimer.h"
#include "builds/exam/exam_questions.h"
#include "builds/exam/exam_results.h"
#include "builds/exam/exam_selector.h"
#include "builds/exam/exam_start_window.h"
#include "platform/core/clock.h"
#include "platform/core/locale_settings.h"
#include "platform/core/profile.h"
#include "platform/gui/text.h"
#include "tests/builds/exam_fixture.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// `count` rows of each objective in `objectives`, objective by objective, and a filler row
// (the walk never examines the table's last record).
std::vector<samples::QuestionRecord> Rows(const std::vector<std::string>& objectives, int count) {
  // Rows come out grouped in the order of `objectives`, and each gets "A" as its correct answer.
  // Record numbers are the 1-based positions. For example, Rows({"One", "Two"}, 3) makes records
  // 1-3 "One", records 4-6 "Two" and record 7 the filler.
  std::vector<samples::QuestionRecord> rows;
  for (const std::string& objective : objectives) {
    for (int i = 0; i < count; ++i) rows.push_back(QuestionRow(objective, "A"));
  }
  // The filler is appended even when `objectives` is empty or `count` is 0. In that case the table
  // holds the filler alone.
  rows.push_back(QuestionRow("Filler"));
  return rows;
}

// Names(3) gives "Objective 1" to "Objective 3". Names(3, 13) gives "Objective 13" to "Objective
// 15". A count of 0 gives an empty list.
std::vector<std::string> Names(int count, int first = 1) {
  std::vector<std::string> names;
  for (int k = first; k < first + count; ++k) names.push_back("Objective " + std::to_string(k));
  return names;
}

// Start and Confirmation reach the exam build's own window types through exam_context(). Control
// reaches the shared control form, whose labels and lists carry the built test.
class ExamStartTest : public ExamTest {
 protected:
  exam::TStartUp& Start() { return *exam_context().ExamStartUp(); }
  exam::TDisclaimer& Confirmation() { return *exam_context().ExamDisclaimer(); }
  app::TControlForm& Control() { return *context_->ControlForm; }

  // The test "t" with `def` and `rows`, the start window shown and Next pressed.
  void OpenConfirmation(const TestDefinition& def,
                        const std::vector<samples::QuestionRecord>& rows) {
    // The ASSERT only returns from this helper, so the calling test goes on after a failed wait.
    // Every caller therefore touches the confirmation only after activation has been awaited here.
    OpenTest(def, rows);
    Start().NextBtn->click();
    ASSERT_TRUE(WaitForActivation(context_->Disclaimer));
  }
  // Start on the confirmation; true when a test was built.
  bool StartExam() {
    // TestRunning is read right after the click. Callers use it both ways: ASSERT_TRUE when a test
    // must be built, and EXPECT_FALSE for the no-question ends.
    Confirmation().NextBtn->click();
    return context_->Test.TestRunning;
  }
  // The record numbers of items 1 ... OnTest.
  std::vector<int> Items() {
    // OnTest's text sets the item count. RecordNo is read from index 1, so entry 0 is never part
    // of the list. An OnTest of "4" yields four record numbers.
    std::vector<int> items;
    for (int i = 1; i <= app::StrToInt(Control().OnTest->text()); ++i)
      items.push_back(app::StrToInt(Control().RecordNo[i]));
    return items;
  }
};

TEST_F(ExamStartTest, TheStartWindowReadsItsKeysAndShowsTheSummary) {
  TestDefinition def;
  def.name = "Networking Exam";
  def.questions = "60";
  def.time_limit = "90";
  def.passing_score = "700";
  def.write_scores = "1";
  def.show_chapter = "0";
  def.show_links = "1";
  OpenTest(def, Rows({"Objective one"}, 3));
  exam::TStartUp& start = Start();
  const app::TStartUpValues& v = context_->Values;
  // The three switches stay the definition's strings ("1", "0") rather than booleans. The edits
  // name the INI keys they were read under.
  EXPECT_EQ(v.WriteScores, "1");
  EXPECT_EQ(v.ShowChapter, "0");
  EXPECT_EQ(v.ShowLinks, "1");
  EXPECT_EQ(start.WriteScoresEdit->INIItem(), "Write Scores");
  EXPECT_EQ(start.ShowChapterEdit->INIItem(), "Show Chapter");
  EXPECT_EQ(start.ShowLinksEdit->INIItem(), "Show Links");
  EXPECT_EQ(start.BookFormatEdit->text(), "VexaEdit5") << "never read";
  EXPECT_EQ(v.BookFile, "") << "the exam has no book";
  EXPECT_EQ(v.DbfName, "t.dbf");
  // MinutesLeft starts at the time limit. Before any tick, both labels use a capital "Remaining"
  // and the plural "minutes", even for a limit of 1, as TicksBeforeStartDoNothing shows.
  EXPECT_EQ(v.MinutesLeft, 90);
  EXPECT_EQ(exam_context().ExamQuestions()->TimeLeftLabel->text(), "Time Remaining: 90 minutes");
  EXPECT_EQ(context_->ItemReview->TimeLabel->text(), "Time Remaining: 90 minutes");
  // The summary is assembled from the question count, the time limit and the passing score. The
  // double spaces between sentences are part of the expected text, but the space before "The test
  // will also end" is single.
  EXPECT_EQ(start.SummaryMemo->toPlainText(),
            "This exam will present 60 questions.  The time limit for this exam is 90 minutes.  "
            "You will be allowed to review previous questions and to mark those you wish to "
            "review later.  When you end the test, the test will be scored and you will no "
            "longer be able to see questions or change your answers.  A score of 700 or higher "
            "is required to pass this test. The test will also end if the specified time limit "
            "expires.");

  // The look.
  EXPECT_EQ(start.windowTitle(), "Tarvo Oskavane");
  EXPECT_EQ(start.size(), QSize(629, 431));
  EXPECT_EQ(start.WelcomeLabel->text(), "Welcome!");
  EXPECT_TRUE(start.TestNameLabel->isVisible());
  EXPECT_EQ(start.TestNameLabel->Caption(), "Networking Exam");
  EXPECT_EQ(start.SummaryMemo->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(start.SummaryMemo->palette().color(QPalette::Base), QColor(0xc0, 0xc0, 0xc0));
  EXPECT_TRUE(start.SummaryMemo->isReadOnly());
  // Neither button is a default or auto-default button.
  for (QPushButton* button : {start.NextBtn, start.ExitBtn}) {
    EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
  }
  EXPECT_TRUE(start.LogoPanel->isHidden());
  EXPECT_TRUE(start.BannerImage->isHidden());
  EXPECT_TRUE(start.DisclaimerBox->isHidden());
  EXPECT_TRUE(start.TestNameBox->title().isEmpty());
  EXPECT_TRUE(start.Logo1->isVisible());
  EXPECT_FALSE(platform::gui::TerminateRequested());
}

// This test writes the files and calls CreateWindows itself instead of OpenTest. That way the
// reply to the error box can be queued before the start window's activation reads the count.
TEST_F(ExamStartTest, ANumberOfQuestionsThatIsNoNumberEndsTheProgram) {
  TestDefinition def;
  def.questions = "x";
  WriteTestDefinition(folder() + "t.ini", def);
  WriteQuestionTable(folder() + "t.dbf", Rows({"Objective one"}, 2));
  CreateWindows();
  services_->AnswerBox(platform::kResultOk,
                       "The value of 'Number of Questions' in t.ini is missing or is not a whole "
                       "number. Quitting application.");
  ShowAndActivate(context_->StartUp);
  // Exactly one box and then Quit come out. The summary stays empty because the count failed
  // before it was composed.
  EXPECT_EQ(services_->CallKinds(), (std::vector<std::string>{"MessageBox", "Quit"}));
  EXPECT_TRUE(platform::gui::TerminateRequested());
  EXPECT_TRUE(Start().SummaryMemo->toPlainText().isEmpty());
}

// The confirmation hides on a frame close, returns to the start window on Previous, and ends the
// program on Exit.
TEST_F(ExamStartTest, TheConfirmationLeadsBackAndForthAndOnlyHidesOnAFrameClose) {
  TestDefinition def;
  def.name = "Networking Exam";
  OpenConfirmation(def, Rows({"Objective one"}, 2));
  exam::TDisclaimer& c = Confirmation();
  EXPECT_TRUE(Start().isVisible()) << "Next keeps the start window";
  EXPECT_EQ(c.windowTitle(), "Tarvo Oskavane");
  EXPECT_EQ(c.size(), QSize(629, 431));
  EXPECT_EQ(c.TestName->text(), "Networking Exam");
  EXPECT_EQ(c.DisclaimerText->toPlainText(), QString::fromLatin1(app::kDisclaimer));
  EXPECT_EQ(c.NextBtn->text(), "&Start");
  EXPECT_EQ(c.ExitBtn->text(), "E&xit");
  EXPECT_EQ(c.PreviousBtn->text(), "&Previous");
  for (QPushButton* button : {c.NextBtn, c.ExitBtn, c.PreviousBtn}) {
    EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
  }

  // Enter and Escape do nothing; a frame close hides the window and nothing else.
  for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
    // The key presses go straight to the window with sendEvent, so no focus or activation is
    // involved. The window must still be visible afterwards.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&c, &press);
    EXPECT_TRUE(c.isVisible()) << key;
  }
  EXPECT_FALSE(context_->Test.TestRunning);
  // close() only hides the window. context_->Disclaimer still points at the same object, which is
  // why Next at 536 can show it again and be awaited on &c.
  c.close();
  EXPECT_TRUE(c.isHidden());
  EXPECT_TRUE(Start().isVisible());
  ASSERT_EQ(context_->Disclaimer, &c) << "a close releases nothing";

  Start().NextBtn->click();
  ASSERT_TRUE(WaitForActivation(&c));
  c.PreviousBtn->click();
  EXPECT_TRUE(c.isHidden());
  EXPECT_TRUE(Start().isVisible());
  EXPECT_FALSE(platform::gui::TerminateRequested());
  // Previous leaves the termination flag clear; only Exit sets it.
  c.ExitBtn->click();
  EXPECT_TRUE(platform::gui::TerminateRequested());
}

TEST_F(ExamStartTest, StartBuildsTheTestOpensItemOneAndReleasesTheConfirmation) {
  TestDefinition def;
  def.questions = "4";
  def.objectives = {"One", "Two"};
  OpenConfirmation(def, Rows({"One", "Two"}, 3));
  // The fixed seed makes the draw the same on every run.
  services_->set_random_seed(7);
  QPointer<QWidget> confirmation = context_->Disclaimer;
  ASSERT_TRUE(StartExam());
  app::TAppContext& ctx = *context_;
  EXPECT_EQ(ctx.Disclaimer, nullptr);
  EXPECT_EQ(ctx.QSelector, nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(confirmation.isNull()) << "the window is gone";
  EXPECT_TRUE(ctx.StartUp->isHidden());
  EXPECT_TRUE(ctx.Questions->isVisible());
  EXPECT_EQ(ctx.Test.CurrentItem, 1);
  EXPECT_EQ(Control().OnTest->text(), "4");
  // 1000 points split over 4 items gives 250 each.
  EXPECT_EQ(Control().PointsPerQuestion->text(), "250");
  // TotalQuestions counts the table's records: 6 objective rows plus the filler make 7.
  EXPECT_EQ(Control().TotalQuestions->text(), "7");
  EXPECT_EQ(Control().AllObjectives->Items(), (QStringList{"One", "Two"}));
  // correctAnswers holds one entry more than there are items (4 + 1). userAnswers and marked hold
  // only that extra entry until answers are stored.
  EXPECT_EQ(Control().correctAnswers.Count(), 5);
  for (const app::TTestList* list : {&Control().userAnswers, &Control().marked}) {
    EXPECT_EQ(list->Count(), 1) << "the placeholder only";
  }
  // The question table is left positioned on item 1's record.
  EXPECT_EQ(ctx.Questions->QuestionTable->RecNo(), app::StrToInt(Control().RecordNo[1]));
  const std::vector<int> items = Items();
  EXPECT_EQ(std::set<int>(items.begin(), items.end()).size(), 4u);
  EXPECT_FALSE(app::THourglass::IsSet());
  EXPECT_FALSE(platform::gui::TerminateRequested());
}

// Each case passes three seeds, so that the share, the draw size and the no-duplicate rule do not
// depend on one shuffle.
TEST_F(ExamStartTest, TheShareAndTheDrawOverEveryObjective) {
  const struct {
    const char* name;
    int questions, objectives, per_objective;
    int share;
    size_t drawn;
  } cases[] = {
      {"40 over 7: 5.71 gives 6, all 42 drawn kept", 40, 7, 8, 6, 42},
      {"10 over 4: 2.5 gives 2, topped up to 10", 10, 4, 5, 2, 10},
      {"30 over 4: 7.5 gives 8, all 32 kept", 30, 4, 10, 8, 32},
  };
  // The share is questions over objectives. Halves go to the even number: 40/7 = 5.71 gives 6,
  // 10/4 = 2.5 gives 2, 30/4 = 7.5 gives 8. The draw is 6 × 7 = 42 and 8 × 4 = 32, each kept
  // whole, while 2 × 4 = 8 is topped up to the 10 asked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDefinition def;
    def.questions = std::to_string(c.questions);
    def.objectives = Names(c.objectives);
    OpenConfirmation(def, Rows(def.objectives, c.per_objective));
    for (uint32_t seed : {1u, 99u, 123456789u}) {
      SCOPED_TRACE(seed);
      // The draw can rewrite OnTest, as it does down to 10 in TheTestIsAsLongAsTheDrawDelivers. It
      // is set back to the asked count before each seed so one run does not feed the next.
      Control().OnTest->setText(def.questions.c_str());
      exam::TQSelector& selector = *exam_context().ExamQSelector();
      selector.LoadQuestions();
      EXPECT_EQ(selector.QuestionsPerObjective, c.share);
      EXPECT_EQ(selector.ActiveObjectives, c.objectives);
      services_->set_random_seed(seed);
      selector.PickQuestions();
      // The drawn records end in Master2, and MasterList is left empty.
      ASSERT_EQ(selector.Master2.size(), c.drawn);
      EXPECT_TRUE(selector.MasterList.empty());
      EXPECT_EQ(std::set<int32_t>(selector.Master2.begin(), selector.Master2.end()).size(), c.drawn)
          << "no record twice";
      // Even when 42 records are drawn for 40 asked, OnTest and QuestionCount stay at the asked
      // 40.
      EXPECT_EQ(Control().OnTest->text().toInt(), c.questions);
      EXPECT_EQ(context_->Test.QuestionCount, c.questions);
    }
    EXPECT_FALSE(platform::gui::TerminateRequested());
  }
}

// Records 1-3 and 5-7 are "Large", record 4 is the only "Small" record, and record 8 is the
// filler. The share is 4/2 = 2. "Small" can supply only 1, so the first pass gives 3 and a top-up
// adds the fourth.
TEST_F(ExamStartTest, AOneRecordPoolGivesItsRecordInTheFirstPass) {
  TestDefinition def;
  def.questions = "4";
  def.objectives = {"Small", "Large"};
  std::vector<samples::QuestionRecord> rows = Rows({"Large"}, 6);
  rows.insert(rows.begin() + 3, QuestionRow("Small", "A"));  // record 4
  OpenConfirmation(def, rows);
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    services_->set_random_seed(seed);
    exam::TQSelector& selector = *exam_context().ExamQSelector();
    Control().OnTest->setText("4");
    selector.LoadQuestions();
    selector.PickQuestions();
    ASSERT_EQ(selector.Master2.size(), 4u) << "1 + 2 in the first pass, 1 from the top-up";
    // Whatever the seed, the single "Small" record must be among the four.
    EXPECT_NE(std::find(selector.Master2.begin(), selector.Master2.end(), 4),
              selector.Master2.end());
  }
}

TEST_F(ExamStartTest, TheTestIsAsLongAsTheDrawDelivers) {
  // 5 objectives of 2 records and 20 asked: the table caps OnTest at 11, the draw gives 10.
  TestDefinition def;
  def.questions = "20";
  def.objectives = Names(5);
  def.write_scores = "0";
  // The share is 20/5 = 4 per objective, but each objective has only 2 records, so the draw
  // delivers 10.
  OpenConfirmation(def, Rows(def.objectives, 2));
  ASSERT_TRUE(StartExam());
  EXPECT_EQ(Control().OnTest->text(), "10");
  EXPECT_EQ(context_->Test.QuestionCount, 10);
  // 1000 over 10 items gives 100 points each, and correctAnswers holds 10 + 1 entries.
  EXPECT_EQ(Control().PointsPerQuestion->text(), "100");
  EXPECT_EQ(Control().correctAnswers.Count(), 11);
  const std::vector<int> items = Items();
  EXPECT_EQ(std::set<int>(items.begin(), items.end()),
            (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(context_->Questions->windowTitle(), "Item 1 of 10");

  // Every item answered right; Next on item 10 opens the review over the 10 items, and the
  // grade is the full 1000 over the 10.
  GradingStoreAnswers(10, [](const std::string&, const std::string& correct) { return correct; });
  // GoToItem jumps straight to the last item. NewNextBtnClick there leads to the review rather
  // than to an item 11.
  context_->Questions->GoToItem(10);
  EXPECT_EQ(context_->Questions->windowTitle(), "Item 10 of 10");
  context_->Questions->NewNextBtnClick();
  EXPECT_TRUE(context_->ItemReview->isVisible());
  EXPECT_EQ(context_->ItemReview->ItemList->Count(), 10);
  Control().GradeTest();
  // 1000 clears the 700 passing score that a definition without one reports, as
  // ThePrintedReportHasItsNineKindsOfLines shows.
  EXPECT_EQ(context_->Results->UserScore->text(), "1000");
  EXPECT_EQ(context_->Results->Grade->text(), "Pass");
}

// The demo bank with records marked deleted in three objectives (all of the fifth's) and 100
// questions asked: the share is over the three objectives with live records, and the exam is
// as long as they are many, each of them once.
TEST_F(ExamStartTest, RecordsMarkedDeletedAreNeitherDrawnNorCounted) {
  OpenDemoTest(kDemoDeleted, 100);
  Start().NextBtn->click();
  ASSERT_TRUE(WaitForActivation(context_->Disclaimer));
  const samples::DemoSource source = DemoTestSource();
  // The unfiltered pool of objective 5 is not empty, so its count of 0 below comes from the
  // deleted marks alone.
  ASSERT_FALSE(DemoPool(source, 5, {}).empty());
  exam::TQSelector& selector = *exam_context().ExamQSelector();
  selector.LoadQuestions();
  std::set<int> live;
  for (int k = 1; k <= 5; ++k) {
    const std::vector<int32_t> pool = DemoPool(source, k, kDemoDeleted);
    // AvailableCount is 0-based per objective and must equal the live pool size of objective k.
    EXPECT_EQ(selector.AvailableCount[k - 1], static_cast<int32_t>(pool.size())) << k;
    live.insert(pool.begin(), pool.end());
  }
  // Three objectives keep live records, and 100 over 3 gives a share of 33. That equals the 33
  // live records in all, so the exam holds each of them exactly once.
  ASSERT_EQ(live.size(), 33u);
  EXPECT_EQ(selector.ActiveObjectives, 3);
  EXPECT_EQ(selector.QuestionsPerObjective, 33);

  services_->set_random_seed(3);
  ASSERT_TRUE(StartExam());
  EXPECT_EQ(Control().OnTest->text(), "33");
  EXPECT_EQ(context_->Test.QuestionCount, 33);
  const std::vector<int> items = Items();
  EXPECT_EQ(items.size(), 33u);
  EXPECT_EQ(std::set<int>(items.begin(), items.end()), live);
  EXPECT_EQ(context_->Questions->windowTitle(), "Item 1 of 33");
}

TEST_F(ExamStartTest, WithoutAQuestionTheProgramEndsWithOneMessage) {
  const struct {
    const char* name;
    std::string questions;
    std::vector<std::string> objectives;
    std::vector<samples::QuestionRecord> rows;
    // Two cases stop before the draw and two reach it. Only the latter log a RandomSeed call.
    bool draws;  // the draw runs (and takes a seed)
  } cases[] = {
      {"no record matches an objective", "5", {"One", "Two"}, Rows({"Other"}, 3), true},
      {"1 asked over 3 objectives beyond the twelfth", "1", Names(15),
       Rows({"Objective 13", "Objective 14", "Objective 15"}, 2), true},
      {"no question asked", "0", {"One"}, Rows({"One"}, 3), false},
      {"an empty table", "5", {"One"}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The termination flag and the services are renewed per case, so each case's call list starts
    // empty and an earlier Quit cannot leak into it.
    platform::gui::ResetTerminateRequest();
    services_.reset();
    services_ = std::make_unique<platform::gui::TestServices>();
    TestDefinition def;
    def.questions = c.questions;
    def.objectives = c.objectives;
    OpenConfirmation(def, c.rows);
    // The reply is queued before Start, because the box appears during the click.
    services_->AnswerBox(platform::kResultOk, exam::kNoQuestionsMessage);
    EXPECT_FALSE(StartExam());
    std::vector<std::string> kinds = {"MessageBox", "Quit"};
    // The seed call comes first when the draw runs. With 0 asked or an empty table, the sequence
    // is only the box and Quit.
    if (c.draws) kinds.insert(kinds.begin(), "RandomSeed");
    EXPECT_EQ(services_->CallKinds(), kinds);
    app::TAppContext& ctx = *context_;
    EXPECT_TRUE(platform::gui::TerminateRequested());
    EXPECT_TRUE(ctx.Test.NoQuestionsAvailable);
    EXPECT_FALSE(ctx.Test.TestRunning);
    EXPECT_EQ(ctx.Test.CurrentItem, 0);
    // RecordNo stays empty, and the confirmation is not released on this path, unlike a successful
    // Start.
    EXPECT_EQ(Control().RecordNo.Count(), 0) << "no RecordNo[1]";
    EXPECT_TRUE(ctx.Questions->isHidden());
    EXPECT_NE(ctx.Disclaimer, nullptr);
  }
}

// A memo file cut short: one box naming the record and the field before the exam, then the end.
TEST_F(ExamStartTest, AMemoFileCutShortEndsTheProgramAfterOneBox) {
  // StartOnCutMemoFile runs the start itself and checks the box. Here only the confirmation's
  // state afterwards is checked.
  StartOnCutMemoFile();
  EXPECT_NE(context_->Disclaimer, nullptr);
  EXPECT_TRUE(context_->Disclaimer->isHidden()) << "no exam was offered";
}

// Before Start, TestRunning is false. The three ticks change neither the count nor the label and
// call no service.
TEST_F(ExamStartTest, TicksBeforeStartDoNothing) {
  TestDefinition def;
  def.time_limit = "1";
  OpenConfirmation(def, Rows({"Objective one"}, 2));
  for (int i = 0; i < 3; ++i) context_->Questions->CountdownTimer();
  EXPECT_EQ(context_->Values.MinutesLeft, 1);
  EXPECT_EQ(exam_context().ExamQuestions()->TimeLeftLabel->text(), "Time Remaining: 1 minutes");
  EXPECT_TRUE(services_->calls().empty()) << "no expiry";
  EXPECT_FALSE(context_->Results->isVisible());
}

class ExamReportTest : public ExamStartTest {
 protected:
  void SetUp() override {
    ExamStartTest::SetUp();
    // Locale() is a shared setting. It is saved here and restored in TearDown so the date and time
    // formats set below do not reach other tests.
    saved_locale_ = platform::Locale();
    platform::SetTestNow({2024, 3, 5, 0, 14, 7, 9, 0});
    // These two formats shape the date and time stamp in the report's heading line.
    platform::Locale().ShortDateFormat = "MM/dd/yy";
    platform::Locale().LongTimeFormat = "hh:mm:ss";
  }
  void TearDown() override {
    platform::Locale() = saved_locale_;
    ExamStartTest::TearDown();
  }
  // Test AB12345 records its scores in 12345.ini under config/practice-exam.
  std::string ScorePath() const { return dir_ / "config/practice-exam/12345.ini"; }
  std::string Score(const std::string& section, const std::string& key) const {
    // The "(none)" default lets a missing key show up as a mismatch instead of as an empty string.
    return platform::ReadProfileString(ScorePath(), section, key, "(none)");
  }
  // The test AB12345 of two objectives, two questions each; the questions of "Planning"
  // answered right, the others wrong; graded, the results window activated.
  void GradeExam(const std::string& write_scores) {
    TestDefinition def;
    def.name = "Demo Test";
    def.questions = "4";
    def.write_scores = write_scores;
    def.objectives = {"Planning", "Security"};
    WriteTestDefinition(folder() + "AB12345.ini", def);
    WriteQuestionTable(folder() + "AB12345.dbf", Rows(def.objectives, 2));
    CreateWindows();
    ShowAndActivate(context_->StartUp);
    Start().NextBtn->click();
    ASSERT_TRUE(WaitForActivation(context_->Disclaimer));
    ASSERT_TRUE(StartExam());
    // Rows gives every record "A" as its correct answer. The Planning items answer "A" and
    // Security's answer "B", so 2 of 4 are right. That makes a score of 500, which fails against
    // 700, with Planning at 100% and Security at 0%.
    GradingStoreAnswers(4, [](const std::string& objective, const std::string&) {
      return objective == "Planning" ? "A" : "B";
    });
    Control().GradeTest();
    ASSERT_TRUE(WaitForActivation(context_->Results));
  }

  platform::LocaleSettings saved_locale_;
};

TEST_F(ExamReportTest, ThePrintedReportHasItsNineKindsOfLines) {
  const std::string pdfs = dir_ / "pdf";
  fs::create_directories(pdfs);
  services_->set_pdf_folder(QString::fromStdString(pdfs));
  // Write Scores is "0" here, so this test concerns only the printed report and its PDFs.
  GradeExam("0");
  // The dots pad each objective line to 84 characters. " 1. Planning" (12) + 60 dots + "100%
  // Correct" (12) = 84, and " 2. Security" (12) + 62 dots + "0% Correct" (10) = 84.
  const std::vector<std::string> expected = {
      "",
      "Examination Score Report for Demo Test for 03/05/24 14:07:09",
      "",
      "Your Score: 500",
      "Passing Score: 700",
      "Grade: Fail",
      "",
      "Objective Analysis:",
      " 1. Planning" + std::string(60, '.') + "100% Correct",
      " 2. Security" + std::string(62, '.') + "0% Correct"};
  // The two presses must produce two identical jobs, so a second print does not repeat or append
  // to the first report.
  context_->Results->PrintBtn->click();
  context_->Results->PrintBtn->click();
  ASSERT_EQ(services_->printed().size(), 2u);
  for (const platform::gui::PrintJob& job : services_->printed()) {
    EXPECT_EQ(job.title, "Examination Score Report");
    std::vector<std::string> lines;
    for (const QString& line : job.text.split('\n'))
      lines.push_back(platform::gui::QStringToAnsi(line));
    EXPECT_EQ(lines, expected) << "each press prints the report once";
  }

  ASSERT_EQ(services_->pdf_files().size(), 2u);
  QProcess text;
  // pdftotext keeps the layout and writes to stdout ("-"). The wait allows up to 10 seconds.
  text.start("pdftotext", {"-layout", services_->pdf_files()[0], "-"});
  ASSERT_TRUE(text.waitForFinished(10000));
  std::vector<std::string> printed;
  // Blank lines are dropped and the rest are trimmed on both sides, both from the PDF and from the
  // expected lines, because the layout's spacing need not match the plain text's.
  for (const QString& line : QString(text.readAllStandardOutput()).split('\n')) {
    if (!line.trimmed().isEmpty()) printed.push_back(line.trimmed().toStdString());
  }
  std::vector<std::string> shown;
  for (const std::string& line : expected) {
    if (!line.empty()) shown.push_back(QString::fromStdString(line).trimmed().toStdString());
  }
  EXPECT_EQ(printed, shown);
}

TEST_F(ExamReportTest, TheScoreKeysGoBesideAStudyRunsWhichSurvive) {
  fs::create_directories(fs::path(ScorePath()).parent_path());
  // The file is seeded with CRLF lines holding other keys in the Scores and Planning sections.
  // Grading has to add its own keys beside them without losing these.
  std::ofstream(ScorePath()) << "[Scores]\r\nVelkorinScore=900\r\nVelkorinPassFail=Pass\r\n"
                                "[Planning]\r\nVelkorScore=80\r\n";
  GradeExam("1");
  // The exam writes the overall score and pass/fail under Scores, and a percentage under each
  // objective's own section. The keys written earlier keep their values.
  EXPECT_EQ(Score("Scores", "OskavaneScore"), "500");
  EXPECT_EQ(Score("Scores", "OskavanePassFail"), "Fail");
  EXPECT_EQ(Score("Planning", "OskavaneScore"), "100");
  EXPECT_EQ(Score("Security", "OskavaneScore"), "0");
  EXPECT_EQ(Score("Scores", "VelkorinScore"), "900");
  EXPECT_EQ(Score("Scores", "VelkorinPassFail"), "Pass");
  EXPECT_EQ(Score("Planning", "VelkorScore"), "80");
}

}  // namespace
}  // namespace testing_support
