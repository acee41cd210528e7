// Profile (INI) files at the size bound of a read (16 MiB), as a hostile or damaged test
// folder may bring them: a test definition whose [Objectives] holds some 300,000 keys, and a
// score file of some 300,000 sections. Each call of the profile layer reads and parses the
// whole file, so every benchmark should cost about as much as the read and parse of it.
//
// The argument of each benchmark is the number of objectives (or sections); 0 stands for as
// many as fit in 16 MiB. The files are built at run time in a fresh folder under $TMPDIR
// (default /tmp) and removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "components/core/vexa_source.h"
#include "platform/core/profile.h"

namespace {

constexpr size_t kBound = size_t{16} << 20;

std::string g_dir;

// The text of a test definition: [TestInfo] and [Menu Options] as the demo test has them, then
// [Objectives] with `count` objectives (0: as many as fit in 16 MiB).
std::string TestDefinition(int count, int* made) {
  std::string text =
      "[TestInfo]\r\nTest Name=Bench Test\r\nNumber of Questions=100\r\nTime Limit=90\r\n"
      "Passing Score=700\r\n\r\n[Menu Options]\r\nShow Links=1\r\nShow Chapter=1\r\n"
      "Write Scores=1\r\n\r\n[Objectives]\r\n";
  std::string count_line = "ObjectiveCount=" + std::to_string(count == 0 ? 999999 : count) + "\r\n";
  std::string lines;
  int n = 0;
  for (;; ++n) {
    if (count != 0 && n == count) break;
    std::string line = "Objective" + std::to_string(n) + "=Objective " + std::to_string(n) +
                       ": planning and running the bench\r\n";
    if (count == 0 && text.size() + count_line.size() + lines.size() + line.size() > kBound) break;
    lines += line;
  }
  if (count == 0) count_line = "ObjectiveCount=" + std::to_string(n) + "\r\n";
  *made = n;
  return text + count_line + lines;
}

// The text of a score file: [Scores], then `count` objective sections (0: as many as fit).
std::string ScoreFile(int count, int* made) {
  std::string text = "[Scores]\r\nScore=700\r\nPass/Fail=Pass\r\n";
  int n = 0;
  for (;; ++n) {
    if (count != 0 && n == count) break;
    std::string section = "\r\n[Objective " + std::to_string(n) + "]\r\nScore=85\r\n";
    if (count == 0 && text.size() + section.size() > kBound) break;
    text += section;
  }
  *made = n;
  return text;
}

struct Made {
  std::string path;
  int count = 0;
  size_t bytes = 0;
};

// The file of each kind and argument, built once.
const Made& FileFor(bool scores, int count) {
  static std::map<std::pair<bool, int>, Made> made;
  Made& m = made[{scores, count}];
  if (m.path.empty()) {
    const std::string text = scores ? ScoreFile(count, &m.count) : TestDefinition(count, &m.count);
    m.path = g_dir + (scores ? "/scores" : "/test") + std::to_string(count) + ".ini";
    m.bytes = text.size();
    std::ofstream(m.path, std::ios::binary) << text;
  }
  return m;
}

void Report(benchmark::State& state, const Made& m) {
  state.counters["names"] = m.count;
  state.counters["MiB"] = static_cast<double>(m.bytes) / (1 << 20);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.bytes));
}

// The floor: the file's bytes read whole, nothing parsed.
void BM_ReadBytesOnly(benchmark::State& state) {
  const Made& m = FileFor(false, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ifstream in(m.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes);
  }
  Report(state, m);
}

// The names of all sections; argument 1 selects the score file (many sections).
void BM_SectionList(benchmark::State& state) {
  const Made& m = FileFor(state.range(1) != 0, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::ReadProfileString(m.path, std::nullopt, std::nullopt, ""));
  }
  Report(state, m);
}

// The key names of [Objectives].
void BM_KeyList(benchmark::State& state) {
  const Made& m = FileFor(false, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::ReadProfileString(m.path, "Objectives", std::nullopt, ""));
  }
  Report(state, m);
}

// The keys and values of [Objectives] in one snapshot (what a stored list is read from).
void BM_ReadSection(benchmark::State& state) {
  const Made& m = FileFor(false, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::ReadProfileSection(m.path, "Objectives"));
  Report(state, m);
}

// One key: the last objective.
void BM_SingleKey(benchmark::State& state) {
  const Made& m = FileFor(false, static_cast<int>(state.range(0)));
  const std::string key = "objective" + std::to_string(m.count - 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::ReadProfileString(m.path, "OBJECTIVES", key, ""));
  }
  Report(state, m);
}

// One key written, its value changed at each iteration: the file read, changed and replaced.
void BM_WriteKey(benchmark::State& state) {
  const Made& m = FileFor(false, static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    if (!platform::WriteProfileString(m.path, "TestInfo", "Time Limit", std::to_string(++i % 2)))
      state.SkipWithError("write failed");
  }
  Report(state, m);
}

// The score file's write as the results window makes it: the score and the grade in [Scores]
// and a score in each of 30 objective sections, in one write.
void BM_ScoreFileWrite(benchmark::State& state) {
  const Made& m = FileFor(true, static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    ++i;
    std::vector<platform::ProfileValue> values = {{"Scores", "Score", std::to_string(i)},
                                                  {"Scores", "Pass/Fail", "Pass"}};
    for (int k = 0; k < 30; ++k) {
      values.push_back({"Objective " + std::to_string(k * (m.count / 30)), "Score",
                        std::to_string((i + k) % 101)});
    }
    if (!platform::WriteProfileStrings(m.path, values)) state.SkipWithError("write failed");
  }
  Report(state, m);
}

// The profile reads of the objective window from its activation to a built test, in order,
// through the INI source its hidden controls use: the stored objective list with its
// selection, the number of questions and the time limit (activation); the number of questions
// again (Start Test); the list, its selection and the number of questions (the draw); the list
// and its selection (the controller's list of all objectives).
void BM_ObjectiveWindowReads(benchmark::State& state) {
  const Made& m = FileFor(false, static_cast<int>(state.range(0)));
  components::TVexaSource source;
  source.SetFileName(m.path);
  auto read_list = [&source] {
    std::vector<std::string> lines;
    source.ReadStrings("Objectives", "Objective", lines);
    benchmark::DoNotOptimize(source.ReadInteger("Objectives", "ObjectiveSel", -1));
    return lines.size();
  };
  size_t lines = 0;
  for (auto _ : state) {
    lines = read_list();
    benchmark::DoNotOptimize(source.ReadString("TestInfo", "Number of Questions", ""));
    benchmark::DoNotOptimize(source.ReadString("TestInfo", "Time Limit", ""));
    benchmark::DoNotOptimize(source.ReadString("TestInfo", "Number of Questions", ""));
    lines += read_list();
    benchmark::DoNotOptimize(source.ReadString("TestInfo", "Number of Questions", ""));
    lines += read_list();
  }
  if (lines != 3 * static_cast<size_t>(m.count)) state.SkipWithError("the list was not read");
  Report(state, m);
}

// 30,000 and 60,000 show how a cost grows; 0 is the bound.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {30000, 60000, 0}) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadBytesOnly)->Apply(Sizes);
BENCHMARK(BM_SectionList)
    ->ArgsProduct({{30000, 60000, 0}, {0, 1}})
    ->ArgNames({"n", "scores"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyList)->Apply(Sizes);
BENCHMARK(BM_ReadSection)->Apply(Sizes);
BENCHMARK(BM_SingleKey)->Apply(Sizes);
BENCHMARK(BM_WriteKey)->Apply(Sizes);
BENCHMARK(BM_ScoreFileWrite)->Apply(Sizes);
BENCHMARK(BM_ObjectiveWindowReads)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* base = std::getenv("TMPDIR");
  g_dir = std::string(base && *base ? base : "/tmp") + "/profile_bench.XXXXXX";
  if (!mkdtemp(g_dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  benchmark::Shutdown();
  return 0;
}
