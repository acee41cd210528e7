// The windows that show a text of one run without a line-break opportunity, in process under
// QT_QPA_PLATFORM=offscreen (default): a test whose question memo, and whose text exhibit, are
// N letters (a to z over and over, no blank), made at run time in a fresh folder under $TMPDIR.
// The question window moves to that question and paints it; the exhibit window is shown on
// that exhibit and paints it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/exhibit_window.h"
#include "app/objective_window.h"
#include "app/question_window.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "components/core/wen_common.h"
#include "components/gui/rs_list_box.h"
#include "engine/bytes.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/memo_device.h"
#include "engine/work_area.h"
#include "platform/core/paths.h"
#include "platform/gui/activation.h"
#include "platform/gui/application.h"
#include "samples/demo_maker.h"

namespace {

std::string g_dir;

void WaitForActivation(QWidget* window) {
  while (platform::gui::ActivationPending(window)) QCoreApplication::processEvents();
}

std::string Letters(size_t size) {
  std::string run(size, ' ');
  for (size_t i = 0; i < size; ++i) run[i] = static_cast<char>('a' + i % 26);
  return run;
}

// The test AB12345 in `folder`: record 1's question is the run and its exhibit run.txt (the
// run again, in EX12345), record 2 an ordinary question, record 3 the bank's closing record.
bool WriteTest(const std::string& folder, size_t size) {
  std::filesystem::create_directories(folder + "/EX12345");
  std::ofstream(folder + "/AB12345.ini", std::ios::binary)
      << "[TestInfo]\r\nTest Name=Bench\r\nNumber of Questions=2\r\nTime Limit=90\r\n"
         "Passing Score=700\r\n[Objectives]\r\nObjectiveCount=1\r\nObjective0=One\r\n";
  const std::string run = Letters(size);
  std::ofstream(folder + "/EX12345/run.txt", std::ios::binary) << run;
  std::vector<samples::QuestionRecord> rows(3);
  for (samples::QuestionRecord& row : rows) {
    row.texts["OBJECTIVE"] = "One";
    row.memos["QUESTION"] = {"An ordinary question of a few words."};
    row.memos["ANSWERA"] = {"Yes"};
    row.memos["ANSWERB"] = {"No"};
    row.flags["CHECKA"] = true;
  }
  rows[0].texts["EXHIBFILE"] = "run.txt";
  const std::string table = folder + "/AB12345.dbf";
  samples::WriteQuestionTable(rows, table);
  // The demo's writer keeps memo lines short: the run is written into record 1's memo after.
  engine::USE(table + " exclusive", nullptr, 0);
  if (engine::ErrorCode != 0) return false;
  engine::GO(1);
  uint8_t* slot = engine::FieldAddress(engine::FieldNo("QUESTION"));
  int32_t ref = engine::GetI32LE(slot);
  engine::TMemoDevice device;
  bool ok = device.Assign(ref) && device.Rewrite() == 0 && device.Write(run) == 0;
  ok = device.Close() == 0 && ok;
  engine::PutI32LE(slot, ref);
  engine::Replace();
  engine::CloseArea();
  return ok && engine::ErrorCode == 0;
}

// The program in the test folder of a run of `size` letters, the question window shown on
// record 2 of a test of records 1 and 2.
std::unique_ptr<app::TAppContext> StartOn(size_t size) {
  const std::string folder = g_dir + "/" + std::to_string(size);
  if (!std::filesystem::exists(folder) && !WriteTest(folder, size)) return nullptr;
  platform::SetProgramPath(folder + "/Velkorin");
  if (::chdir(folder.c_str()) != 0) std::perror("chdir");
  app::SetStartSettings();
  auto context = std::make_unique<app::TAppContext>();
  context->CreateWindows();
  context->StartUp->show();
  WaitForActivation(context->StartUp);
  app::TControlForm& c = *context->ControlForm;
  for (app::TTestList* list : {&c.userAnswers, &c.QuestionList, &c.marked, &c.incompletes,
                               &c.Objective, &c.ObjectiveNo, &c.RecordNo, &c.correctAnswers}) {
    list->ResetToPlaceholder();
  }
  for (const char* record : {"1", "2"}) {
    c.RecordNo.Add(record);
    c.correctAnswers.Add("A");
  }
  c.OnTest->setText("2");
  context->Test.QuestionCount = 2;
  context->Test.CurrentItem = 2;
  context->Questions->QuestionTable->Go(2);
  context->Questions->show();
  WaitForActivation(context->Questions);
  return context;
}

void Finish(std::unique_ptr<app::TAppContext> context) {
  context.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  engine::ResetEngine();
}

// Next from the ordinary question to the run's: the move shows the item, then the window paints.
void BM_QuestionWindowShowsRun(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::unique_ptr<app::TAppContext> context = StartOn(size);
  if (!context) {
    state.SkipWithError(engine::ErrorMsg.c_str());
    return;
  }
  app::TQuestions& window = *context->Questions;
  for (auto _ : state) {
    context->Test.CurrentItem = 1;
    window.QuestionTable->Go(1);
    QCoreApplication::processEvents();
    state.PauseTiming();
    if (static_cast<size_t>(window.QuestionText->toPlainText().size()) != size)
      state.SkipWithError("the question is not the run");
    context->Test.CurrentItem = 2;
    window.QuestionTable->Go(2);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  Finish(std::move(context));
}

// The exhibit window shown on the run's exhibit: read, shown, painted (its activation, which
// follows, is waited for outside the timing).
void BM_ExhibitWindowShowsRun(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::unique_ptr<app::TAppContext> context = StartOn(size);
  if (!context) {
    state.SkipWithError(engine::ErrorMsg.c_str());
    return;
  }
  context->Questions->QuestionTable->Go(1);
  app::TExhibitWnd& window = *context->ExhibitWnd;
  for (auto _ : state) {
    window.show();
    QCoreApplication::processEvents();
    state.PauseTiming();
    WaitForActivation(&window);
    if (static_cast<size_t>(window.TextViewer->toPlainText().size()) != size)
      state.SkipWithError("the exhibit is not the run");
    window.hide();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  Finish(std::move(context));
}

// A test of 40 questions whose every question memo is the run: the objective window's Start
// Test, from the click to the question window painted on the first item.
void BM_StartTestAllQuestionsRuns(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string folder = g_dir + "/all" + std::to_string(size);
  const std::string run = Letters(size);
  if (!std::filesystem::exists(folder)) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/AB12345.ini", std::ios::binary)
        << "[TestInfo]\r\nTest Name=Bench\r\nNumber of Questions=40\r\nTime Limit=90\r\n"
           "Passing Score=700\r\n[Objectives]\r\nObjectiveCount=1\r\nObjective0=One\r\n";
    std::vector<samples::QuestionRecord> rows(41);
    for (samples::QuestionRecord& row : rows) {
      row.texts["OBJECTIVE"] = "One";
      row.memos["QUESTION"] = {run};
      row.memos["ANSWERA"] = {"Yes"};
      row.memos["ANSWERB"] = {"No"};
      row.flags["CHECKA"] = true;
    }
    samples::WriteQuestionTable(rows, folder + "/AB12345.dbf");
  }
  for (auto _ : state) {
    state.PauseTiming();
    platform::SetProgramPath(folder + "/Velkorin");
    if (::chdir(folder.c_str()) != 0) std::perror("chdir");
    app::SetStartSettings();
    auto context = std::make_unique<app::TAppContext>();
    context->CreateWindows();
    context->StartUp->show();
    WaitForActivation(context->StartUp);
    context->StartUp->NextBtnClick();
    WaitForActivation(context->Disclaimer);
    state.ResumeTiming();
    context->ObjectiveWindow()->NextBtnClick();
    QCoreApplication::processEvents();
    state.PauseTiming();
    if (static_cast<size_t>(context->Questions->QuestionText->toPlainText().size()) != size)
      state.SkipWithError("the question is not the run");
    Finish(std::move(context));
    state.ResumeTiming();
  }
}

// A check list as the objective window's, of an ordinary line and a line of the run, shown and
// painted.
void BM_CheckListShowsRun(benchmark::State& state) {
  const std::string run = Letters(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    components::TrsListBox list;
    list.setGeometry(10, 20, 337, 226);
    list.SetListStyle(components::TrsListBox::TListStyle::lsCheckbox);
    list.SetAutoCheck(true);
    list.SetSeparators(components::TrsListBox::TSepStyle::spNone);
    list.SetItemHeight(16);
    list.SetHorzScrollBar(false);
    list.Loaded();
    list.SetItems({"An ordinary objective", run});
    list.CheckAll();
    list.show();
    list.repaint();
    QCoreApplication::processEvents();
  }
}

BENCHMARK(BM_StartTestAllQuestionsRuns)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_CheckListShowsRun)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_QuestionWindowShowsRun)
    ->Arg(128 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ExhibitWindowShowsRun)
    ->Arg(128 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* base = std::getenv("TMPDIR");
  g_dir = std::string(base && *base ? base : "/tmp") + "/long_line_bench.XXXXXX";
  if (!mkdtemp(g_dir.data())) return 1;
  ::setenv("XDG_CONFIG_HOME", (g_dir + "/config").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  engine::StartEngine();
  components::InitClassLayer();
  {
    platform::gui::Application application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    engine::ResetEngine();
  }
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  return 0;
}
