// The start of a test in the study program, in process under QT_QPA_PLATFORM=offscreen
// (default), beside the engine's own walk of the same table: banks of 100,000 questions over 30
// objectives (and a last record, which is never drawn) made at run time, one without memos and
// one whose question, five answers and explanation are memos of about 1,000 bytes together. A
// start shows the start and objective windows, then presses Start Test with 100 questions: the
// walk filing every record under its objective through the question window's bound objective
// edit, the draw, and the build recording each drawn question's correct answers through the
// controller's bound check boxes. After the console report the program prints each start's
// time as a multiple of its engine walk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/objective_window.h"
#include "app/question_selector.h"
#include "app/question_window.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "components/core/wen_common.h"
#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/utils.h"
#include "engine/work_area.h"
#include "platform/core/paths.h"
#include "platform/gui/activation.h"
#include "platform/gui/application.h"
#include "samples/demo_maker.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kObjectives = 30;
constexpr uint16_t kMemoBlock = 512;

// The test folders: the bank without memos and the bank with them.
std::string g_plain;
std::string g_memos;

// Runs the event loop until the window's activation (queued after its first expose) has run.
void WaitForActivation(QWidget* window) {
  while (platform::gui::ActivationPending(window)) QCoreApplication::processEvents();
}

std::string ObjectiveName(int record) {
  return "Objective number " + std::to_string(record % kObjectives + 1);
}

bool Correct(int record, char letter) { return (record + letter) % 3 == 0; }

void WriteDefinition(const std::string& dir) {
  std::string ini =
      "[TestInfo]\r\nTest Name=Bench\r\nNumber of Questions=100\r\nTime Limit=90\r\n"
      "Passing Score=700\r\n[Menu Options]\r\nShow Chapter=1\r\nShow Links=1\r\n"
      "Write Scores=0\r\n[BookFormat]\r\nFormat=Acrobat\r\n[Objectives]\r\n";
  ini += "ObjectiveCount=" + std::to_string(kObjectives) + "\r\n";
  for (int k = 0; k < kObjectives; ++k) {
    ini += "Objective" + std::to_string(k) + "=Objective number " + std::to_string(k + 1) + "\r\n";
  }
  std::ofstream(dir + "/bank.ini", std::ios::binary) << ini;
}

void WriteBank(const std::string& dir) {
  WriteDefinition(dir);
  std::vector<samples::QuestionRecord> rows(kRecords + 1);
  for (int i = 0; i <= kRecords; ++i) {
    rows[i].texts["OBJECTIVE"] = ObjectiveName(i);
    for (const char* flag : {"CHECKA", "CHECKB", "CHECKC", "CHECKD", "CHECKE"})
      rows[i].flags[flag] = Correct(i, flag[5]);
  }
  samples::WriteQuestionTable(rows, dir + "/bank.dbf");
}

// The memos of a record of the bank with memos, in field order: the question (about 300
// bytes), five answers (about 90 each) and the explanation (about 250), with CR LF line ends.
const char* const kMemoFields[] = {"QUESTION", "ANSWERA", "ANSWERB", "ANSWERC",
                                   "ANSWERD",  "ANSWERE", "FEEDBACK"};
constexpr int kMemosPerRecord = 7;

std::string MemoText(int record, int memo) {
  const std::string n = std::to_string(record);
  switch (memo) {
    case 0:
      return "Question " + n +
             " of the benchmark bank. A workstation on the second floor cannot reach the\r\n"
             "file server, while every other workstation on the same switch can. The link\r\n"
             "light of its port is on and the cable has been tested. Which of the following\r\n"
             "steps should the technician take first to find the cause of the fault?";
    case 6:
      return "Explanation of question " + n +
             ": the port's link light and the tested cable rule out the physical\r\n"
             "layer, so the next step is to check the workstation's addressing. A wrong\r\n"
             "subnet mask or gateway keeps it from reaching the server while its neighbours\r\n"
             "still can. See the chapter on addressing.";
    default:
      return std::string(1, static_cast<char>('A' + memo - 1)) + ". Answer " +
             std::string(1, static_cast<char>('A' + memo - 1)) + " of question " + n +
             ": check the setting named in this answer and compare it with a neighbour.";
  }
}

// Block of memo m (0 to 6) of record r (0-based); block 0 is the header.
int32_t MemoBlock(int r, int m) { return 1 + r * kMemosPerRecord + m; }

// The memo file is written straight from its byte layout (plain 512-byte memos, each ended
// by 0x1A): the engine's memo writer flushes the file after every memo.
bool WriteMemoFile(const std::string& path, int records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block(kMemoBlock, 0);
  engine::PutU32LE(block.data(), static_cast<uint32_t>(MemoBlock(records, 0)));
  out.write(block.data(), kMemoBlock);
  for (int r = 0; r < records && out; ++r) {
    for (int m = 0; m < kMemosPerRecord; ++m) {
      std::fill(block.begin(), block.end(), 0);
      const std::string text = MemoText(r, m) + "\x1A\x1A";
      std::memcpy(block.data(), text.data(), text.size());
      out.write(block.data(), kMemoBlock);
    }
  }
  out.close();
  return static_cast<bool>(out);
}

void PutText(const char* field, const std::string& text) {
  uint8_t* slot = engine::FieldAddress(engine::FieldNo(field));
  slot[0] = static_cast<uint8_t>(text.size());
  std::memcpy(slot + 1, text.data(), text.size());
}

bool WriteBankWithMemos(const std::string& dir) {
  WriteDefinition(dir);
  const std::string path = dir + "/bank.dbf";
  std::vector<engine::TFieldDef> fields = samples::QuestionFields();
  engine::MemoVersion = 0x83;
  engine::MemoBlockSize = kMemoBlock;
  engine::TDbfFileRec t;
  engine::CreateDBF(t, path, static_cast<uint8_t>(fields.size()), fields);
  if (engine::ErrorCode != 0) return false;
  if (!WriteMemoFile(engine::ChangeExt(path, "DBT"), kRecords + 1)) return false;
  engine::USE(path + " exclusive", nullptr, 0);
  if (engine::ErrorCode != 0) return false;
  for (int r = 0; r <= kRecords; ++r) {
    engine::ClearRecord();
    for (int m = 0; m < kMemosPerRecord; ++m) {
      engine::PutI32LE(engine::FieldAddress(engine::FieldNo(kMemoFields[m])), MemoBlock(r, m));
    }
    for (char letter = 'A'; letter <= 'E'; ++letter) {
      const std::string flag = std::string("CHECK") + letter;
      *engine::FieldAddress(engine::FieldNo(flag.c_str())) = Correct(r, letter) ? 1 : 0;
    }
    PutText("OBJECTIVE", ObjectiveName(r));
    engine::Append();
    if (engine::ErrorCode != 0) return false;
  }
  engine::CloseArea();
  return engine::ErrorCode == 0;
}

// The program runs from `folder`: its path, the current folder, the read-only open mode.
void UseFolder(const std::string& folder) {
  platform::SetProgramPath(folder + "/Velkorin");
  if (::chdir(folder.c_str()) != 0) std::perror("chdir");
  app::SetStartSettings();
}

// Start Test with 100 questions; the windows are made and shown outside the timing.
void StartTest(benchmark::State& state, const std::string& folder) {
  UseFolder(folder);
  for (auto _ : state) {
    state.PauseTiming();
    auto context = std::make_unique<app::TAppContext>();
    context->CreateWindows();
    context->StartUp->show();
    WaitForActivation(context->StartUp);
    context->StartUp->NextBtnClick();
    WaitForActivation(context->Disclaimer);
    context->ObjectiveWindow()->NumberOfQuestions->setText("100");
    state.ResumeTiming();
    context->ObjectiveWindow()->NextBtnClick();
    state.PauseTiming();
    if (context->Test.QuestionCount != 100 || context->ControlForm->RecordNo.Count() != 101) {
      state.SkipWithError("the test was not built");
    }
    context.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine::ResetEngine();
    app::SetStartSettings();
    state.ResumeTiming();
  }
}

// The engine alone on the same table, opened as the program opens it (shared, read-only):
// GoTop, then SKIP(1) to the end, reading the objective field's text of every record.
void EngineScan(benchmark::State& state, const std::string& folder) {
  UseFolder(folder);
  engine::USE(folder + "/bank.dbf ALIAS QuestionTa", nullptr, 0);
  if (engine::ErrorCode != 0) {
    state.SkipWithError(engine::ErrorMsg.c_str());
    return;
  }
  const int objective = engine::FieldNo("OBJECTIVE");
  for (auto _ : state) {
    int seen = 0;
    engine::GoTop();
    while (!engine::dEOF()) {
      const uint8_t* slot = engine::FieldAddress(objective);
      std::string text(reinterpret_cast<const char*>(slot + 1), slot[0]);
      benchmark::DoNotOptimize(text.data());
      ++seen;
      engine::SKIP(1);
    }
    if (seen != kRecords + 1) state.SkipWithError("the scan did not see every record");
  }
  engine::CloseArea();
}

void BM_StartTest100From100k(benchmark::State& state) { StartTest(state, g_plain); }
void BM_EngineScan100k(benchmark::State& state) { EngineScan(state, g_plain); }
void BM_StartTest100From100kWithMemos(benchmark::State& state) { StartTest(state, g_memos); }
void BM_EngineScan100kWithMemos(benchmark::State& state) { EngineScan(state, g_memos); }

BENCHMARK(BM_StartTest100From100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EngineScan100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartTest100From100kWithMemos)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EngineScan100kWithMemos)->Unit(benchmark::kMillisecond)->Iterations(5);

// The walk alone (LoadQuestions), and the same number of moves of the table component with
// nothing read: what the filing adds to the moves.
void BM_Walk(benchmark::State& state) {
  UseFolder(g_plain);
  app::TAppContext context;
  context.CreateWindows();
  context.StartUp->show();
  WaitForActivation(context.StartUp);
  context.StartUp->NextBtnClick();
  WaitForActivation(context.Disclaimer);
  const bool walk = state.range(0) == 1;
  for (auto _ : state) {
    if (walk) {
      context.QSelector->LoadQuestions();
    } else {
      components::TWenDbf& table = *context.Questions->QuestionTable;
      table.GoTop();
      for (int32_t i = table.RecCount() - 1; i > 0; --i) table.Next();
    }
  }
  if (walk && context.QSelector->TotalAvailable != kRecords) state.SkipWithError("wrong pools");
}
BENCHMARK(BM_Walk)->Arg(1)->Arg(0)->ArgName("filing")->Unit(benchmark::kMillisecond)->Iterations(3);

// The console report, then each start's time as a multiple of its engine walk.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (!r.error_occurred) times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_StartTest100From100k", "BM_EngineScan100k"},
        {"BM_StartTest100From100kWithMemos", "BM_EngineScan100kWithMemos"}};
    for (const auto& [start, scan] : pairs) {
      auto s = times_.find(start);
      auto e = times_.find(scan);
      if (s == times_.end() || e == times_.end() || e->second <= 0) continue;
      std::printf("%-34s %10.1f ms = %6.2f x %s (%.1f ms)\n", start, s->second,
                  s->second / e->second, scan, e->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/build_test_bench.XXXXXX";
  if (!mkdtemp(dir.data())) return 1;
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  g_plain = dir + "/plain";
  g_memos = dir + "/memos";
  std::filesystem::create_directories(g_plain);
  std::filesystem::create_directories(g_memos);
  benchmark::Initialize(&argc, argv);
  engine::StartEngine();
  components::InitClassLayer();
  std::fprintf(stderr, "building the banks in %s ...\n", dir.c_str());
  WriteBank(g_plain);
  const bool built = WriteBankWithMemos(g_memos);
  if (!built) std::fprintf(stderr, "building failed: %s\n", engine::ErrorMsg.c_str());
  if (built) {
    platform::gui::Application application(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    engine::ResetEngine();
  }
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return built ? 0 : 1;
}
