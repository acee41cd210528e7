// Start window and test discovery at start-up: the test definition chosen, the values read from
// it, a missing or unusable table or definition ending the program after one box, and a
// read-only test folder left untouched.
#include "app/start_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>

#include "app/artwork.h"
#include "app/item_review_window.h"
#include "app/question_window.h"
#include "app/splash.h"
#include "app/test_controller.h"
#include "engine/engine.h"
#include "engine/memo_file.h"
#include "engine/work_area.h"
#include "platform/gui/application.h"
#include "tests/app/app_fixture.h"
#include "tests/support/dbf_layout.h"
#include "tests/support/fifo.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {
namespace {

// The box text when the table or definition cannot be found; tests that expect that ending script
// the box's answer with it.
const char kMissing[] = "Required files cannot be found. Quitting application.";

// Each test writes its files into folder() before CreateWindows, because activating the start
// window is what reads the folder.
class StartWindowTest : public AppTest {
 protected:
  // Shows the start window: its show handler, then, once it is on screen, its activation.
  void Activate() {
    // Hiding first lets ShowAndActivate show the window again, so a test that activates twice gets
    // a second show and activation.
    app::TStartUp* start = context_->StartUp;
    start->hide();
    EXPECT_TRUE(ShowAndActivate(start));
  }
  // Writes base.ini and a matching base.dbf of `records` rows, all under "Objective one":
  // records=3 gives questions "Question 0" to "Question 2".
  void WriteTest(const std::string& base, const TestDefinition& def = {}, int records = 3) {
    WriteTestDefinition(folder() + base + ".ini", def);
    std::vector<TestRecord> r;
    for (int i = 0; i < records; ++i)
      r.push_back({"Objective one", "Question " + std::to_string(i)});
    WriteQuestionTable(folder() + base + ".dbf", r);
  }
  // Counts the engine work areas that hold a table, so a test can see that a failed start opens
  // none and a second activation does not open a second one.
  int OpenAreas() const {
    int n = 0;
    for (const auto& wa : engine::WorkAreas) n += wa != nullptr;
    return n;
  }
  app::TStartUpValues& Values() { return context_->Values; }
};

// b is written first and a second, so a chosen "a" with 3 questions shows the choice follows
// names, not the order the files were written in.
TEST_F(StartWindowTest, TheFirstDefinitionInNameOrderIsTheTest) {
  TestDefinition b;
  b.name = "Test B";
  WriteTest("b", b, 2);
  TestDefinition a;
  a.name = "Test A";
  WriteTest("a", a, 3);
  CreateWindows();
  Activate();
  EXPECT_EQ(context_->StartUp->TestNameBox->title(), "Test A");
  // The table and book names come from the chosen definition's base name.
  EXPECT_EQ(Values().DbfName, "a.dbf");
  EXPECT_EQ(Values().BookFile, "a.pdf");
  EXPECT_EQ(Values().AppDir, folder());
  EXPECT_TRUE(context_->Questions->QuestionTable->Active());
  EXPECT_EQ(context_->ControlForm->TotalQuestions->text(), "3");
  EXPECT_FALSE(platform::gui::TerminateRequested());
}

// The files on disk have upper-case extensions, yet DbfName keeps the lower-case "dbf" taken from
// the definition's name, and the table still opens.
TEST_F(StartWindowTest, UpperCaseNamesMatch) {
  WriteTest("EXAM01", {}, 4);
  std::filesystem::rename(folder() + "EXAM01.ini", folder() + "EXAM01.INI");
  std::filesystem::rename(folder() + "EXAM01.dbf", folder() + "EXAM01.DBF");
  CreateWindows();
  Activate();
  EXPECT_EQ(Values().DbfName, "EXAM01.dbf");
  EXPECT_TRUE(context_->Questions->QuestionTable->Active());
  EXPECT_EQ(context_->ControlForm->TotalQuestions->text(), "4");
}

// Passing scores are tenths of a percent with halves going to the even neighbour: 750 gives 75,
// 705 gives 70 and 715 gives 72. The refs button shows when either flag is exactly "1", and only
// "Acrobat" or "Help", in that case, yields a book file.
TEST_F(StartWindowTest, ValuesReadFromTheDefinition) {
  struct Case {
    std::string chapter, links, format, score, time;
    bool refs_visible;
    std::string book;
    int percent;
    const char* what;
  } cases[] = {
      {"0", "1", "Acrobat", "750", "90", true, "t.pdf", 75, "links alone show the button"},
      {"1", "0", "Help", "705", "60", true, "t.hlp", 70, "chapters alone; 70.5 goes to 70"},
      {"0", "yes", "acrobat", "715", "5", false, "", 72, "only \"1\" is on; lower-case format"},
  };
  // The windows are made once, and only the definition changes between cases.
  WriteTest("t");
  CreateWindows();
  for (const Case& c : cases) {
    TestDefinition def;
    def.show_chapter = c.chapter;
    def.show_links = c.links;
    def.format = c.format;
    def.passing_score = c.score;
    def.time_limit = c.time;
    // Each activation reads the definition again, so an edited file is picked up.
    WriteTestDefinition(folder() + "t.ini", def);
    Activate();
    EXPECT_EQ(!context_->Questions->ShowRefsBtn->isHidden(), c.refs_visible) << c.what;
    EXPECT_EQ(Values().BookFile, c.book) << c.what;
    EXPECT_EQ(Values().BookFormatValue, c.format) << c.what;
    EXPECT_EQ(Values().PassingPercent, c.percent) << c.what;
    // The time limit is stored as a number and shown on the item review window in its written
    // form.
    EXPECT_EQ(Values().MinutesLeft, std::stoi(c.time)) << c.what;
    EXPECT_EQ(context_->ItemReview->TimeLabel->text(),
              QString::fromStdString("Time Remaining: " + c.time + " minutes"))
        << c.what;
    EXPECT_EQ(OpenAreas(), 1) << "each activation reopens the one table";
  }
}

// Only the definition exists, so the table is missing: one box, then Quit, with no table open
// afterwards.
TEST_F(StartWindowTest, AMissingTableEndsTheProgram) {
  WriteTestDefinition(folder() + "t.ini", {});
  CreateWindows();
  services_->AnswerBox(platform::kResultOk, kMissing);
  Activate();
  EXPECT_EQ(services_->CallKinds(), (std::vector<std::string>{"MessageBox", "Quit"}));
  EXPECT_TRUE(platform::gui::TerminateRequested());
  EXPECT_FALSE(context_->Questions->QuestionTable->Active());
  EXPECT_EQ(OpenAreas(), 0);
}

// A table the windows cannot show: its error once (no activation comes back with it), then the
// end of the program, as for a missing table.
TEST_F(StartWindowTest, ATableTheWindowsCannotShowEndsTheProgramAfterOneBox) {
  // The sample question fields, except that ANSWERA is a logical field one wide: the table has the
  // right fields, but one has the wrong type.
  std::vector<engine::TFieldDef> flag_answer = samples::QuestionFields();
  for (engine::TFieldDef& f : flag_answer) {
    if (f.Name == "ANSWERA") f = {"ANSWERA", 'L', 1, 0};
  }
  // Each case builds t.dbf in its own broken way and gives the exact box text expected for it.
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* text;
  } cases[] = {
      {"no objective field",
       [](const std::string& path) { WriteBlankTable(path, QuestionFieldsWithout("OBJECTIVE")); },
       "Field 'objective' not found."},
      {"answera a logical field",
       [&](const std::string& path) { WriteBlankTable(path, flag_answer); },
       "Field 'answera' is not of the expected type."},
      {"a folder named like the table",
       [](const std::string& path) { std::filesystem::create_directory(path); }, kMissing},
      {"feedback a memo reference 4 wide",
       [](const std::string& path) {
         // Writes the sample fields by hand, all as in the sample except that FEEDBACK is 4 wide,
         // followed by a single 512-byte memo block beside the table.
         std::vector<testing_support::dbf::FieldSpec> fields;
         for (const engine::TFieldDef& f : samples::QuestionFields()) {
           fields.push_back({f.Name, f.FieldType, f.Name == "FEEDBACK" ? uint8_t{4} : f.Len, 0});
         }
         WriteFileBytes(path, testing_support::dbf::Table(0x83, fields, {}));
         std::string dbt(512, '\0');
         dbt[0] = 1;  // the next free block
         // The memo file's name is the table path with its last three characters swapped: t.dbf
         // becomes t.dbt.
         WriteFileBytes(path.substr(0, path.size() - 3) + "dbt", dbt);
       },
       "Field 'feedback' defined as M(4,0) cannot be read."},
      {"a memo file cut after the first record's memos",
       [](const std::string& path) {
         // Two records, with the memo file cut at the second, so the first record reads and the
         // second's question memo lies past the end.
         WriteQuestionTable(path, {{"Objective one", "Whole"}, {"Objective one", "Cut off"}});
         CutMemoFileAt(path, 2);
       },
       "The memo file 't.DBT' is damaged: the memo of field 'question' in record 2 lies past its "
       "end. Quitting application."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, so a file from the previous case cannot hide the
    // failure.
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    WriteTestDefinition(folder() + "t.ini", {});
    c.make(folder() + "t.dbf");
    CreateWindows();
    services_->AnswerBox(platform::kResultOk, c.text);
    Activate();
    QTest::qWait(50);  // a reactivation would come now
    // ASSERT stops the case if a second box or other call came, since the text check below reads
    // only the first box.
    ASSERT_EQ(services_->CallKinds(), (std::vector<std::string>{"MessageBox", "Quit"}));
    EXPECT_EQ(services_->CallsOf("MessageBox")[0].args[1], c.text);
    EXPECT_TRUE(platform::gui::TerminateRequested());
    // Tears down windows, services, the terminate flag and the engine so that the next case starts
    // like a fresh program.
    context_.reset();
    services_.reset();
    services_ = std::make_unique<platform::gui::TestServices>();
    platform::gui::ResetTerminateRequest();
    engine::ResetEngine();
  }
}

// A table with no definition beside it ends the program with the same box as a missing table.
TEST_F(StartWindowTest, AFolderWithoutDefinitionEndsTheProgram) {
  WriteQuestionTable(folder() + "t.dbf", {{"Objective one", "Q"}});
  CreateWindows();
  services_->AnswerBox(platform::kResultOk, kMissing);
  Activate();
  EXPECT_EQ(services_->CallKinds(), (std::vector<std::string>{"MessageBox", "Quit"}));
  EXPECT_TRUE(platform::gui::TerminateRequested());
  EXPECT_EQ(OpenAreas(), 0);
}

// Exit and closing the window end the program through the services, and nothing else.
TEST_F(StartWindowTest, ExitAndClosingEndTheProgramThroughTheServices) {
  WriteTest("t");
  for (const bool exit_button : {true, false}) {
    SCOPED_TRACE(exit_button ? "Exit" : "close");
    CreateWindows();
    Activate();
    // Nothing reaches the services until Exit or close, so the single Quit below comes from that
    // action alone.
    ASSERT_TRUE(services_->CallKinds().empty());
    if (exit_button)
      context_->StartUp->ExitBtn->click();
    else
      context_->StartUp->close();
    EXPECT_EQ(services_->CallKinds(), (std::vector<std::string>{"Quit"}));
    EXPECT_TRUE(platform::gui::TerminateRequested());
    // Rebuilds everything between the two ways so that each sees exactly one Quit.
    context_.reset();
    services_.reset();
    services_ = std::make_unique<platform::gui::TestServices>();
    platform::gui::ResetTerminateRequest();
  }
}

// Each required number is checked before anything is stored: a lone sign, a word or a decimal such
// as "70.0" stops the start, and WriteScores, DbfName, MinutesLeft and the work areas stay empty.
TEST_F(StartWindowTest, ARequiredNumberThatIsNoNumberEndsTheProgramBeforeAnyValueIsStored) {
  struct Case {
    std::string questions, time, score, key;
  } cases[] = {
      {"-", "90", "700", "Number of Questions"}, {"lots", "90", "700", "Number of Questions"},
      {"10", "-", "700", "Time Limit"},          {"10", "ninety", "700", "Time Limit"},
      {"10", "90", "-", "Passing Score"},        {"10", "90", "70.0", "Passing Score"}};
  for (const Case& c : cases) {
    // Writes a valid pair first, then overwrites the definition with the case's values.
    WriteTest("t");
    TestDefinition def;
    def.questions = c.questions;
    def.time_limit = c.time;
    def.passing_score = c.score;
    WriteTestDefinition(folder() + "t.ini", def);
    CreateWindows();
    services_->AnswerBox(platform::kResultOk,
                         QString::fromStdString("The value of '" + c.key +
                                                "' in t.ini is missing or is not a whole number. "
                                                "Quitting application."));
    Activate();
    EXPECT_TRUE(platform::gui::TerminateRequested()) << c.key;
    EXPECT_EQ(Values().WriteScores, "") << c.key;
    EXPECT_EQ(Values().DbfName, "") << c.key;
    EXPECT_EQ(Values().MinutesLeft, 0) << c.key;
    EXPECT_EQ(OpenAreas(), 0) << c.key;
    // Clears the windows and the terminate flag so that the next case's CreateWindows starts
    // fresh.
    context_.reset();
    platform::gui::ResetTerminateRequest();
  }
}

// The logos are read only from regular files: a pipe named for a logo leaves its place empty
// at once, and the other logos still load.
TEST_F(StartWindowTest, APipeInALogosPlaceIsNotWaitedOn) {
  // Opening a named pipe for reading blocks until a writer comes, so ReturnsWithoutAWriter checks
  // that LoadLogos skips it rather than waiting. Logo3 has no file at all.
  const std::string logo = folder() + "Logo1.bmp";
  ASSERT_TRUE(MakeFifo(logo));
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString(folder() + "Logo2.bmp"), "BMP"));
  QLabel logo1, logo2, logo3;
  EXPECT_TRUE(
      ReturnsWithoutAWriter(logo, [&] { app::LoadLogos(folder(), &logo1, &logo2, &logo3); }));
  EXPECT_TRUE(logo1.pixmap().isNull());
  EXPECT_FALSE(logo2.pixmap().isNull());
}

// The banner's rows of marks: open rings show the sky through them, every fifth mark is an
// accent dot.
TEST(StartBanner, OpenRingsShowTheSkyAndAccentMarksAreFilled) {
  // Cells are 178/6, about 29.67 px, across 6 rows, and columns continue while a whole cell fits
  // in 281 px, giving 9 per row. That makes 54 marks, of which 11 satisfy (row*7+col*3)%5==0 (row
  // 0: columns 0 and 5; row 4: column 4 only) and 43 are open.
  const QImage banner = app::StartBanner(QSize(281, 178)).toImage();
  const double cell = 178 / 6.0;
  int open = 0, filled = 0;
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col * cell + cell < 281; ++col) {
      SCOPED_TRACE(testing::Message() << "row " << row << ", column " << col);
      const int y = static_cast<int>(row * cell + cell * 0.5);
      // The centre of a cell is compared with a point one tenth in from its left edge, which lies
      // in the sky beside the mark.
      const QColor centre = banner.pixelColor(static_cast<int>(col * cell + cell * 0.5), y);
      const QColor sky = banner.pixelColor(static_cast<int>(col * cell + cell * 0.1), y);
      const int difference = std::abs(centre.red() - sky.red()) +
                             std::abs(centre.green() - sky.green()) +
                             std::abs(centre.blue() - sky.blue());
      if ((row * 7 + col * 3) % 5 == 0) {
        ++filled;
        EXPECT_GT(centre.red(), sky.red() + 40) << "an accent dot";
      } else {
        ++open;
        EXPECT_LE(difference, 6) << "an open ring";
      }
    }
  }
  // The lower bounds catch a banner drawn with too few marks, which would pass the per-cell checks
  // with little tested.
  EXPECT_GT(open, 30);
  EXPECT_GT(filled, 5);
}

// The state of every file of a folder: its bytes and its modification time.
std::map<std::string, std::pair<std::string, int64_t>> Snapshot(const std::string& folder) {
  // The key is the file name. The value holds its bytes and its modification time in nanoseconds,
  // so a write that restores the same bytes still shows as a change, and a new file appears as an
  // extra key.
  std::map<std::string, std::pair<std::string, int64_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat st;
    ::stat(entry.path().c_str(), &st);
    files[entry.path().filename()] = {ReadFileBytes(entry.path()),
                                      st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec};
  }
  return files;
}

TEST_F(StartWindowTest, AReadOnlyTestFolderStartsAndIsNotTouched) {
  WriteTest("t");
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    ::chmod(entry.path().c_str(), 0444);
  }
  const auto before = Snapshot(folder());
  CreateWindows();
  Activate();
  // A second activation checks that reopening the table also writes nothing.
  Activate();
  ASSERT_TRUE(context_->Questions->QuestionTable->Active());
  EXPECT_FALSE(platform::gui::TerminateRequested());
  // The table and its memo file are open for reading only.
  ASSERT_EQ(OpenAreas(), 1);
  // Areas are numbered from 1 to kMaxArea, and Select makes the area current so that
  // CurrentMemoFile refers to its memo.
  for (uint8_t a = 1; a <= engine::kMaxArea; ++a) {
    if (!engine::WorkAreas[a]) continue;
    engine::Select(a);
    EXPECT_EQ(::fcntl(engine::WorkAreas[a]->Dbf.DataFile.fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
    ASSERT_NE(engine::CurrentMemoFile(), nullptr);
    EXPECT_EQ(::fcntl(engine::CurrentMemoFile()->MemoFile.fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
  }
  // The windows are closed before the second snapshot, so writes made on shutdown would be caught
  // too.
  context_.reset();
  EXPECT_EQ(Snapshot(folder()), before) << "a file of the test folder changed or appeared";
}

}  // namespace
}  // namespace testing_support
