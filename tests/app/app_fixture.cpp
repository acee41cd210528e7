// The app tests' fixture: a test folder with its program path, profile folder and test services,
// a fresh engine, and the test definitions and question tables the window tests start from.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/building_test_dlg.h"
#include "app/exhibit_window.h"
#include "app/item_review_window.h"
#include "app/missed_items_window.h"
#include "app/notes_window.h"
#include "app/objective_break.h"
#include "app/objective_window.h"
#include "app/question_selector.h"
#include "app/question_window.h"
#include "app/results_window.h"
#include "app/splash.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "components/core/wen_common.h"
#include "components/core/wen_field.h"
#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/memo_device.h"
#include "engine/utils.h"
#include "engine/work_area.h"
#include "platform/core/clock.h"
#include "platform/gui/application.h"
#include "platform/gui/text.h"
#include "tests/support/qt_test_main.h"

namespace testing_support {

// Copies the context's thirteen window pointers in this fixed order; a slot the context has not
// filled is returned as it stands.
std::vector<QWidget*> ContextSlots(const app::TAppContext& c) {
  return {c.Splash,      c.StartUp, c.Disclaimer,     c.Questions,       c.ItemReview,
          c.ControlForm, c.Results, c.ObjectiveBreak, c.BuildingTestDlg, c.QSelector,
          c.ExhibitWnd,  c.Notes,   c.MissedItemsWnd};
}

// Each TestRecord becomes a row with no correct letters, so all five CHECK flags are false, before
// the row overload writes the table.
void WriteQuestionTable(const std::string& path, const std::vector<TestRecord>& records) {
  std::vector<samples::QuestionRecord> rows;
  for (const TestRecord& r : records) rows.push_back(QuestionRow(r.objective, "", r.question));
  WriteQuestionTable(path, rows);
}

// Each of CHECKA to CHECKE is true when its letter occurs in `correct`: "BD" sets CHECKB and
// CHECKD and clears the other three. Other characters, lowercase letters among them, set nothing.
samples::QuestionRecord QuestionRow(const std::string& objective, const std::string& correct,
                                    const std::string& question) {
  samples::QuestionRecord row;
  row.texts["OBJECTIVE"] = objective;
  row.memos["QUESTION"] = {question};
  for (char letter = 'A'; letter <= 'E'; ++letter) {
    row.flags[std::string("CHECK") + letter] = correct.find(letter) != std::string::npos;
  }
  return row;
}

// Every row is a copy of one QuestionRow(objective); a count of 0 gives no rows.
std::vector<samples::QuestionRecord> QuestionRows(const std::string& objective, int count) {
  return std::vector<samples::QuestionRecord>(static_cast<size_t>(count), QuestionRow(objective));
}

// Writes the table in two passes. The samples writer stores every row, with each memo that has a
// line over 254 characters replaced by "-". Then the table is opened in work area 0 and each
// set-aside memo is rewritten line by line through the memo device. The engine's open mode, shared
// access and selected area are put back afterwards.
void WriteQuestionTable(const std::string& path, const std::vector<samples::QuestionRecord>& rows) {
  // The start settings open tables read-only; the table is written before the program starts.
  const uint16_t saved_mode = engine::OpenModeOverride;
  const bool saved_shared = engine::SharedAccess;
  engine::OpenModeOverride = 65535;
  // The demo's writer refuses memo lines longer than the memo device reads as one line; such a
  // memo (other programs store a paragraph as one line) is written afterwards, line by line.
  struct LongMemo {
    int32_t record;
    std::string field;
    samples::Lines lines;
  };
  // Record numbers here count from 1 (row index + 1), as GO expects them.
  std::vector<LongMemo> long_memos;
  std::vector<samples::QuestionRecord> fitting = rows;
  // A row 3 whose QUESTION memo holds a 300-character line gives the entry {3, "QUESTION", its
  // lines}, and the first pass writes "-" for that memo.
  for (size_t i = 0; i < fitting.size(); ++i) {
    for (auto& [field, lines] : fitting[i].memos) {
      if (std::ranges::none_of(lines, [](const std::string& l) { return l.size() > 254; }))
        continue;
      long_memos.push_back({static_cast<int32_t>(i + 1), field, lines});
      // The placeholder keeps a memo in the record, so the record carries a memo reference that
      // the second pass reads back and rewrites.
      lines = {"-"};
    }
  }
  samples::WriteQuestionTable(fitting, path);
  if (!long_memos.empty()) {
    engine::SharedAccess = false;  // the table to itself: records are replaced without locks
    // The caller's selected area is saved and restored after the table is closed, so the caller's
    // work area is left unchanged.
    const uint8_t saved_area = engine::SelectedArea();
    engine::Select(0);
    engine::USE(path, nullptr, 0);
    for (const LongMemo& memo : long_memos) {
      engine::GO(memo.record);
      uint8_t* slot = engine::FieldAddress(engine::FieldNo(memo.field));
      // The field slot holds the memo reference as a 32-bit little-endian number.
      int32_t ref = engine::GetI32LE(slot);
      engine::TMemoDevice device;
      ASSERT_TRUE(device.Assign(ref));
      // After the first non-zero code, no further line is written, and that code is what the
      // assertion below reports.
      int rc = device.Rewrite();
      for (const std::string& line : memo.lines) {
        if (rc == 0) rc = device.WriteLn(line);
      }
      ASSERT_EQ(rc, 0);
      ASSERT_EQ(device.Close(), 0);
      // The reference is written back into the field slot and the record replaced, so the stored
      // record points at the rewritten memo.
      engine::PutI32LE(slot, ref);
      engine::Replace();
    }
    engine::CloseArea();
    engine::Select(saved_area);
  }
  // The globals are restored before the error check, so a failed check still leaves the engine
  // settings as they were.
  engine::OpenModeOverride = saved_mode;
  engine::SharedAccess = saved_shared;
  EXPECT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
}

// Sets the deletion flag of each listed record in memory and writes the file once; if a fatal
// assertion fails, the function returns before anything is written.
void MarkRecordsDeleted(const std::string& path, const std::set<int>& records) {
  std::string bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 12u) << path;
  // The header's length (bytes 8 and 9) and the record length (bytes 10 and 11) place record
  // n at header + (n - 1) * length; its first byte is the deletion flag.
  const size_t header = engine::GetU16LE(bytes.data() + 8);
  const size_t length = engine::GetU16LE(bytes.data() + 10);
  for (int n : records) {
    const size_t flag = header + static_cast<size_t>(n - 1) * length;
    ASSERT_LT(flag, bytes.size()) << "record " << n;
    bytes[flag] = '*';
  }
  WriteFileBytes(path, bytes);
}

// Finds the field's place in the record by summing the widths of the fields before it, then
// changes its type byte to 'C' and writes the text over that record's field bytes.
void StoreCharField(const std::string& path, int record, const std::string& field,
                    const std::string& oem) {
  std::string bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 12u) << path;
  const size_t header = engine::GetU16LE(bytes.data() + 8);
  const size_t length = engine::GetU16LE(bytes.data() + 10);
  // The descriptors follow the 32-byte header, 32 bytes each (name, type at 11, length at 16);
  // the fields lie in the record in their order, after the deletion flag.
  size_t offset = 1;
  // The walk stops at the 0x0D terminator or at the end of the header. With fields of widths 10
  // and 4 ahead of the one wanted, its offset is 1 + 10 + 4 = 15.
  for (size_t d = 32; d + 32 <= header && bytes[d] != '\x0D'; d += 32) {
    const size_t width = static_cast<uint8_t>(bytes[d + 16]);
    // The name is compared up to the first NUL byte of the descriptor, so it must match exactly,
    // case included.
    if (std::string(bytes.c_str() + d) == field) {
      bytes[d + 11] = 'C';
      std::string value = oem;
      // resize pads with blanks or cuts to the field's width: for width 5, "ab" becomes "ab   "
      // and "12345678" becomes "12345".
      value.resize(width, ' ');
      const size_t at = header + static_cast<size_t>(record - 1) * length + offset;
      ASSERT_LE(at + width, bytes.size()) << "record " << record;
      bytes.replace(at, width, value);
      WriteFileBytes(path, bytes);
      return;
    }
    offset += width;
  }
  // A missing field is a non-fatal failure and leaves the file untouched.
  ADD_FAILURE() << "no field " << field << " in " << path;
}

// Uses the first memo field of `record` to find where its memo begins, and truncates the memo file
// there.
void CutMemoFileAt(const std::string& path, int record) {
  const std::string bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 32u) << path;
  const size_t header = engine::GetU16LE(bytes.data() + 8);
  const size_t length = engine::GetU16LE(bytes.data() + 10);
  // The field descriptors (32 bytes each from byte 32, up to the 0x0D) place the fields one
  // after another from byte 1 of the record; the first memo field's text is its block number.
  size_t offset = 1;
  for (size_t d = 32; d + 32 <= header && bytes[d] != '\x0D'; d += 32) {
    if (bytes[d + 11] == 'M') {
      const size_t at = header + static_cast<size_t>(record - 1) * length + offset;
      ASSERT_LE(at + 10, bytes.size()) << "record " << record;
      // The first memo field holds the block number as 10 characters of text; std::stoi skips the
      // leading blanks.
      const int32_t block = std::stoi(bytes.substr(at, 10));
      // A block of 0 or less means the record has no memo, so there is no place to cut.
      ASSERT_GT(block, 0) << "record " << record << " has no memo to cut at";
      const std::filesystem::path table(path);
      // The memo file is the one beside the table whose name stem matches the table's exactly and
      // whose extension is .DBT in any case.
      for (const auto& entry : std::filesystem::directory_iterator(table.parent_path())) {
        std::string ext = entry.path().extension().string();
        engine::UpperStr(ext);
        if (entry.path().stem() == table.stem() && ext == ".DBT") {
          // Memo blocks are 512 bytes, so block 7 truncates the file to 3584 bytes: every memo
          // from block 7 on lies past the end.
          std::filesystem::resize_file(entry.path(), static_cast<uintmax_t>(block) * 512);
          return;
        }
      }
      FAIL() << "no memo file beside " << path;
    }
    offset += static_cast<uint8_t>(bytes[d + 16]);
  }
  FAIL() << "no memo field in " << path;
}

samples::DemoSource DemoTestSource() { return samples::ParseSource(ReadFileBytes(PX_DEMO_SOURCE)); }

// k counts from 1; at() throws when k is 0 or beyond the number of objectives. Filler questions,
// other objectives and deleted numbers are left out; source order is kept.
std::vector<int32_t> DemoPool(const samples::DemoSource& source, int k,
                              const std::set<int>& deleted, bool drill) {
  std::vector<int32_t> pool;
  const std::string& id = source.objectives.at(static_cast<size_t>(k - 1)).id;
  for (const samples::Question& q : source.questions) {
    if (q.filler || q.objective != id || deleted.count(q.number) > 0) continue;
    if (!drill || q.drill) pool.push_back(q.number);
  }
  return pool;
}

// Starts from a row of "Objective one" with `correct` as its flags. Only the first five answers
// count, and an empty one leaves its memo out: {"x", "", "y"} gives ANSWERA and ANSWERC only.
samples::QuestionRecord QuestionItemRow(const std::vector<std::string>& answers,
                                        const std::string& correct, const std::string& note,
                                        const std::string& exhibit) {
  samples::QuestionRecord row = QuestionRow("Objective one", correct);
  for (size_t i = 0; i < answers.size() && i < 5; ++i) {
    if (!answers[i].empty())
      row.memos[std::string("ANSWER") + static_cast<char>('A' + i)] = {answers[i]};
  }
  if (!note.empty()) row.texts["SELECTNOTE"] = note;
  if (!exhibit.empty()) row.texts["EXHIBFILE"] = exhibit;
  return row;
}

// Every field whose name starts with CHECK becomes a C(5) text field; the table is created empty,
// then one record per row is appended.
void WriteQuestionTextFlagTable(const std::string& path, const std::string& objective,
                                const std::vector<std::array<std::string, 5>>& flags) {
  std::vector<engine::TFieldDef> fields = samples::QuestionFields();
  for (engine::TFieldDef& f : fields) {
    if (f.Name.rfind("CHECK", 0) == 0) {
      f.FieldType = 'C';
      f.Len = 5;
    }
  }
  // The table is written before the program opens it, so the engine's open mode is overridden and
  // restored afterwards, as in WriteQuestionTable.
  const uint16_t saved_mode = engine::OpenModeOverride;
  const bool saved_shared = engine::SharedAccess;
  engine::OpenModeOverride = 65535;
  engine::SharedAccess = false;  // the table to itself: appends need no lock
  engine::TDbfFileRec table;
  engine::CreateDBF(table, path, static_cast<uint8_t>(fields.size()), fields);
  engine::USE(path, nullptr, 0);
  // put stores the text's length in the slot's first byte and its characters after it.
  auto put = [](const std::string& field, const std::string& text) {
    uint8_t* slot = engine::FieldAddress(engine::FieldNo(field));
    slot[0] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), slot + 1);
  };
  for (const auto& row : flags) {
    engine::ClearRecord();  // memo and number fields stay blank
    put("OBJECTIVE", objective);
    for (size_t i = 0; i < 5; ++i) put(std::string("CHECK") + static_cast<char>('A' + i), row[i]);
    engine::Append();
  }
  engine::CloseArea();
  engine::OpenModeOverride = saved_mode;
  engine::SharedAccess = saved_shared;
  EXPECT_EQ(engine::ErrorCode, 0);
}

// With records set to 0, only the created, empty table is left.
void WriteBlankTable(const std::string& path, const std::vector<engine::TFieldDef>& fields,
                     int records) {
  const uint16_t saved_mode = engine::OpenModeOverride;
  const bool saved_shared = engine::SharedAccess;
  engine::OpenModeOverride = 65535;
  engine::SharedAccess = false;  // the table to itself: appends need no lock
  engine::TDbfFileRec table;
  std::vector<engine::TFieldDef> defs = fields;  // CreateDBF fills in the offsets
  engine::CreateDBF(table, path, static_cast<uint8_t>(defs.size()), defs);
  engine::USE(path, nullptr, 0);
  for (int i = 0; i < records; ++i) {
    engine::ClearRecord();
    engine::Append();
  }
  engine::CloseArea();
  engine::OpenModeOverride = saved_mode;
  engine::SharedAccess = saved_shared;
  EXPECT_EQ(engine::ErrorCode, 0);
}

// Every field with exactly that name is removed; an unknown name returns all the demo fields.
std::vector<engine::TFieldDef> QuestionFieldsWithout(const std::string& name) {
  std::vector<engine::TFieldDef> fields = samples::QuestionFields();
  std::erase_if(fields, [&](const engine::TFieldDef& f) { return f.Name == name; });
  return fields;
}

// Writes the definition as INI text with CRLF line ends, in binary mode so they stay as written.
// The four section headers are always written, even when each of their keys is "-".
void WriteTestDefinition(const std::string& path, const TestDefinition& def) {
  std::string text;
  auto key = [&](const char* name, const std::string& value) {
    if (value != "-") text += std::string(name) + "=" + value + "\r\n";
  };
  text += "[TestInfo]\r\n";
  key("Test Name", def.name);
  key("Number of Questions", def.questions);
  key("Time Limit", def.time_limit);
  key("Passing Score", def.passing_score);
  text += "[Menu Options]\r\n";
  key("Show Chapter", def.show_chapter);
  key("Show Links", def.show_links);
  key("Write Scores", def.write_scores);
  text += "[BookFormat]\r\n";
  key("Format", def.format);
  text += "[Objectives]\r\n";
  // Objectives are numbered from 0: two objectives give ObjectiveCount=2, Objective0=... and
  // Objective1=...; an objective of "-" is still written.
  text += "ObjectiveCount=" + std::to_string(def.objectives.size()) + "\r\n";
  for (size_t i = 0; i < def.objectives.size(); ++i) {
    text += "Objective" + std::to_string(i) + "=" + def.objectives[i] + "\r\n";
  }
  std::ofstream(path, std::ios::binary) << text;
}

// The profile gets its own config folder and the program path folder_ + ProgramName(); the working
// directory is saved so TearDown can return to it, with "/" when getcwd fails.
void AppTest::SetUp() {
  folder_ = dir_ / "test/";
  std::filesystem::create_directories(folder_);
  std::filesystem::create_directories(dir_ / "config");
  profile_ = std::make_unique<ProfileEnv>(dir_ / "config", folder_ + ProgramName());
  char cwd[4096];
  saved_cwd_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
  // The engine is reset before the class layer and the start settings are set up on top of it.
  engine::ResetEngine();
  components::InitClassLayer();
  app::SetStartSettings();
  platform::gui::ResetTerminateRequest();
  services_ = std::make_unique<platform::gui::TestServices>();
}

// Undoes SetUp in reverse: the windows go before the services and the engine they use, and the
// profile and clocks before the working directory is restored.
void AppTest::TearDown() {
  // Windows released by the context go first, as they would at the next pass of the loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  app::THourglass::Restore();
  context_.reset();
  // This flush deletes the windows whose deletion was posted while the context was being
  // destroyed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  services_.reset();
  engine::ResetEngine();
  platform::gui::ResetTerminateRequest();
  profile_.reset();
  platform::ClearTestNow();
  platform::ClearTestUtcNow();
  // The result of chdir is not checked.
  [[maybe_unused]] const int rc = ::chdir(saved_cwd_.c_str());
}

std::unique_ptr<app::TAppContext> AppTest::MakeContext() {
  return std::make_unique<app::TAppContext>();
}

// Any previous context is replaced, and its windows are destroyed with it.
void AppTest::CreateWindows() {
  context_ = MakeContext();
  context_->CreateWindows();
}

// Wraps the support function and adds a non-fatal failure that names the window's object name.
bool AppTest::ShowAndActivate(QWidget* window) {
  const bool activated = testing_support::ShowAndActivate(window);
  EXPECT_TRUE(activated) << window->objectName().toStdString();
  return activated;
}

// The files are written before the windows are created, because showing the start window opens the
// table.
void AppTest::OpenTest(const TestDefinition& def,
                       const std::vector<samples::QuestionRecord>& rows) {
  WriteTestDefinition(folder() + "t.ini", def);
  WriteQuestionTable(folder() + "t.dbf", rows);
  CreateWindows();
  ShowAndActivate(context_->StartUp);
}

// A questions value of 0 or less keeps the source's own count.
void AppTest::OpenDemoTest(const std::set<int>& deleted, int questions) {
  samples::DemoSource source = DemoTestSource();
  if (questions > 0) source.test.questions = questions;
  WriteFileBytes(folder() + samples::IniFileName(source), samples::MakeTestDefinition(source));
  const std::string table = folder() + samples::TableFileName(source);
  WriteQuestionTable(table, samples::MakeRecords(source));
  // Deletion marks go on after the table is written, because writing it replaces the whole file.
  MarkRecordsDeleted(table, deleted);
  CreateWindows();
  ShowAndActivate(context_->StartUp);
}

void AppTest::OpenObjectiveWindow() {
  context_->StartUp->NextBtnClick();
  EXPECT_TRUE(WaitForActivation(context_->Disclaimer));
}

// Names are stored as OEM text, the form the table's texts use; an empty name leaves EXHIBFILE
// unset on that row.
void AppTest::ExhibitOpenTest(const std::vector<std::string>& names) {
  std::vector<samples::QuestionRecord> rows;
  for (const std::string& name : names) {
    samples::QuestionRecord row = QuestionRow("Objective one");
    if (!name.empty()) row.texts["EXHIBFILE"] = engine::AnsiToOemStr(name);
    rows.push_back(row);
  }
  WriteTestDefinition(folder() + "AB12345.ini", {});
  WriteQuestionTable(folder() + "AB12345.dbf", rows);
  CreateWindows();
  ShowAndActivate(context_->StartUp);
}

void AppTest::GradingOpenTest(const std::string& base, const TestDefinition& def,
                              const std::vector<samples::QuestionRecord>& rows) {
  WriteTestDefinition(folder() + base + ".ini", def);
  std::vector<samples::QuestionRecord> table = rows;
  // The filler row has an objective the default definition does not list.
  table.push_back(QuestionRow("Filler"));
  WriteQuestionTable(folder() + base + ".dbf", table);
  CreateWindows();
  ShowAndActivate(context_->StartUp);
}

// Scans records 1 to RecCount in order, moving the open table as it goes; the table is left on the
// match, or on the last record when nothing matches.
int32_t AppTest::ExhibitRecordNamed(const std::string& name) {
  components::TWenDbf& table = *context_->Questions->QuestionTable;
  components::TWenField* field = table.DataSet()->FieldByName("exhibfile");
  for (int32_t record = 1; record <= table.RecCount(); ++record) {
    table.Go(record);
    if (field->GetText() == name) return record;
  }
  return 0;
}

bool AppTest::ExhibitShow(int32_t record) {
  // The table is moved first so the exhibit window is shown for that record.
  context_->Questions->QuestionTable->Go(record);
  return ShowAndActivate(context_->ExhibitWnd);
}

void AppTest::ReviewStartTest(const std::vector<samples::QuestionRecord>& rows, int count) {
  review_rows_ = rows;
  // The filler goes into the table only, so review_rows_[k - 1] stays record k.
  std::vector<samples::QuestionRecord> table = rows;
  table.push_back(QuestionRow("Filler"));
  TestDefinition def;
  def.questions = std::to_string(count);
  OpenTest(def, table);
  OpenObjectiveWindow();
  // The count typed into the objective window is what Next builds the test from; the assertion
  // checks the test took it.
  context_->ObjectiveWindow()->NumberOfQuestions->setText(QString::number(count));
  context_->ObjectiveWindow()->NextBtn->click();
  ASSERT_EQ(context_->Test.QuestionCount, count);
  for (int item = 1; item <= count; ++item) ReviewStoreItem(item, false, true, "");
}

void AppTest::ReviewStoreItem(int item, bool marked, bool incomplete, const std::string& letters) {
  app::TControlForm& control = *context_->ControlForm;
  std::string question;
  // The item's row is found through its record number; at() throws when that number is outside the
  // stored rows.
  samples::QuestionRecord& row = review_rows_.at(ReviewRecordOf(item) - 1);
  for (const std::string& line : row.memos["QUESTION"]) {
    // Memo lines are joined with CRLF to form the question text for its display line.
    question += (question.empty() ? "" : "\r\n") + line;
  }
  const std::pair<app::TTestList*, std::string> entries[] = {
      {&control.marked, marked ? "M" : "o"},
      {&control.incompletes, incomplete ? "I" : "o"},
      {&control.userAnswers, (letters + "     ").substr(0, 5)},
      {&control.QuestionList, app::TControlForm::DisplayLine(question)},
      {&control.Objective, engine::OemToAnsiStr(row.texts["OBJECTIVE"])},
  };
  for (const auto& [list, text] : entries) {
    // Index 0 holds a placeholder, so a list holding items 1 to k-1 has Count k and item k is
    // appended; an item already stored is overwritten, and a skipped item fails the assertion.
    if (list->Count() <= item) {
      ASSERT_EQ(list->Count(), item) << "items are stored in order the first time";
      list->Add(text);
    } else {
      list->Set(item, text);
    }
  }
}

int AppTest::ReviewRecordOf(int item) const {
  // std::stoi throws when the stored entry is not a number.
  return std::stoi(context_->ControlForm->RecordNo[item]);
}

void AppTest::GradingStartTest(int questions) {
  OpenObjectiveWindow();
  context_->ObjectiveWindow()->NumberOfQuestions->setText(QString::number(questions));
  context_->ObjectiveWindow()->NextBtn->click();
  ASSERT_TRUE(context_->Test.TestRunning) << "no test was built";
}

// Appends one entry per item to each list, so the lists must not yet hold these items; CurrentItem
// is then set to `reached`.
void AppTest::GradingStoreAnswers(int reached, const GradingAnswer& answer) {
  app::TControlForm& control = *context_->ControlForm;
  components::TWenDbf& table = *context_->Questions->QuestionTable;
  for (int i = 1; i <= reached; ++i) {
    // The table is moved to the item's record first, so the question window's Objective text read
    // next belongs to that item.
    table.Go(app::StrToInt(control.RecordNo[i]));
    const std::string objective =
        platform::gui::QStringToAnsi(context_->Questions->Objective->text());
    std::string letters = answer(objective, control.correctAnswers[i]);
    // An answer of no letters marks the item incomplete before padding turns it into five blanks.
    const bool incomplete = letters.empty();
    letters.resize(5, ' ');
    control.Objective.Add(objective);
    control.userAnswers.Add(letters);
    control.marked.Add("o");
    control.incompletes.Add(incomplete ? "I" : "o");
  }
  context_->Test.CurrentItem = reached;
}

void AppTest::QuestionStart(const std::vector<samples::QuestionRecord>& rows, int items) {
  OpenTest({}, rows);
  RefsBeginItems(rows, items);
}

void AppTest::RefsStart(const std::string& base, const TestDefinition& def,
                        const std::vector<samples::QuestionRecord>& rows) {
  WriteTestDefinition(folder() + base + ".ini", def);
  WriteQuestionTable(folder() + base + ".dbf", rows);
  // A book the test put there stays.
  const std::string book = folder() + base + (def.format == "Help" ? ".hlp" : ".pdf");
  if ((def.format == "Acrobat" || def.format == "Help") && !std::filesystem::exists(book)) {
    WriteFileBytes(book, def.format == "Help" ? "help" : "%PDF-1.4\n");
  }
  CreateWindows();
  ShowAndActivate(context_->StartUp);
  RefsBeginItems(rows, -1);
}

void AppTest::StartOnCutMemoFile() {
  WriteTestDefinition(folder() + "t.ini", {});
  // Two records, so the cut at record 2 leaves record 1's memo whole.
  WriteQuestionTable(folder() + "t.dbf", {{"Objective one", "Whole"}, {"Objective one", "Cut"}});
  CutMemoFileAt(folder() + "t.dbf", 2);
  CreateWindows();
  // The answer is queued before the start window is shown, because showing it raises the box.
  services_->AnswerBox(platform::kResultOk,
                       "The memo file 't.DBT' is damaged: the memo of field 'question' in record 2 "
                       "lies past its end. Quitting application.");
  ShowAndActivate(context_->StartUp);
  QTest::qWait(50);  // a reactivation would come now
  // Exactly one message box and then the quit, with no second box.
  EXPECT_EQ(services_->CallKinds(), (std::vector<std::string>{"MessageBox", "Quit"}));
  EXPECT_TRUE(platform::gui::TerminateRequested());
}

// Item i is record i, and its correct letters are the row's true CHECK flags in A to E order:
// CHECKB and CHECKD give "BD". Items of -1 means every row.
void AppTest::RefsBeginItems(const std::vector<samples::QuestionRecord>& rows, int items) {
  if (items < 0) items = static_cast<int>(rows.size());
  app::TControlForm& c = *context_->ControlForm;
  for (app::TTestList* list : {&c.userAnswers, &c.QuestionList, &c.marked, &c.incompletes,
                               &c.Objective, &c.ObjectiveNo, &c.RecordNo, &c.correctAnswers}) {
    // Each list is cleared to its placeholder, so item 1 lands at index 1.
    list->ResetToPlaceholder();
  }
  for (int i = 1; i <= items; ++i) {
    c.RecordNo.Add(std::to_string(i));
    std::string correct;
    for (char letter = 'A'; letter <= 'E'; ++letter) {
      const auto& flags = rows[static_cast<size_t>(i - 1)].flags;
      const auto flag = flags.find(std::string("CHECK") + letter);
      if (flag != flags.end() && flag->second) correct += letter;
    }
    c.correctAnswers.Add(correct);
  }
  c.OnTest->setText(QString::number(items));
  context_->Test.QuestionCount = items;
  ShowAndActivate(context_->Questions);
  // The current item and table position are set after the question window is shown.
  context_->Test.CurrentItem = 1;
  context_->Questions->QuestionTable->Go(1);
}

}  // namespace testing_support
