// Packing the memo file of a table of 20,000 records (NAME C(8), NOTE M) whose memo file holds,
// besides each record's memo of one or two blocks, an abandoned memo before every third one, so
// that the pack moves nearly every memo and renumbers nearly every record.
//
// Each iteration puts the table and its memo file back as built (written and flushed to the
// disk, outside the timing), opens the table exclusively, packs (timed) and closes it. The
// table is built at run time in a fresh temporary folder and removed at the end; the memo file
// is written from its byte layout.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/memo_pack.h"
#include "engine/utils.h"
#include "engine/work_area.h"

namespace {

constexpr int32_t kRecords = 20000;
constexpr size_t kBlock = 512;

std::string g_table;
std::string g_memo;
std::string g_table_bytes;
std::string g_memo_bytes;

void AddMemo(std::string& dbt, const std::string& text) {
  std::string block = text + '\x1A';
  block.resize((block.size() + kBlock - 1) / kBlock * kBlock, '\0');
  dbt += block;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` as the file `path` and flushes it to the disk, so that a pack's flushes find
// nothing of it left to write.
bool WriteFlushed(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

bool BuildTable(const std::string& path) {
  g_table = path;
  g_memo = engine::ChangeExt(path, "DBT");
  std::string dbt(kBlock, '\0');
  std::vector<int32_t> refs(kRecords + 1, 0);
  for (int32_t r = 1; r <= kRecords; ++r) {
    if (r % 3 == 0) AddMemo(dbt, "an abandoned memo of record " + std::to_string(r) + "\r\n");
    refs[r] = static_cast<int32_t>(dbt.size() / kBlock);
    std::string text;
    for (int32_t line = 0; line <= r % 40; ++line) {
      text +=
          "Line " + std::to_string(line) + " of the memo of record " + std::to_string(r) + "\r\n";
    }
    AddMemo(dbt, text);
  }
  engine::PutU32LE(dbt.data(), static_cast<uint32_t>(dbt.size() / kBlock));
  dbt += '\x1A';

  engine::MemoVersion = 0x83;
  engine::MemoBlockSize = kBlock;
  std::vector<engine::TFieldDef> fields = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}};
  engine::TDbfFileRec t;
  engine::CreateDBF(t, path, 2, fields);
  if (engine::ErrorCode != 0 || !WriteFlushed(g_memo, dbt)) return false;
  engine::USE(path + " EXCLUSIVE", nullptr, 0);
  for (int32_t r = 1; r <= kRecords && engine::ErrorCode == 0; ++r) {
    engine::ClearRecord();
    engine::PutI32LE(engine::FieldAddress(2), refs[r]);
    engine::Append();
  }
  const bool ok = engine::ErrorCode == 0;
  engine::CloseArea();
  g_table_bytes = ReadAll(g_table);
  g_memo_bytes = dbt;
  return ok && engine::ErrorCode == 0;
}

void BM_PackMemoFile(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    if (!WriteFlushed(g_table, g_table_bytes) || !WriteFlushed(g_memo, g_memo_bytes)) {
      state.SkipWithError("restoring the table failed");
      break;
    }
    engine::USE(g_table + " EXCLUSIVE", nullptr, 0);
    state.ResumeTiming();
    engine::PackMemoFile();
    state.PauseTiming();
    if (engine::ErrorCode != 0) {
      state.SkipWithError(engine::ErrorMsg.c_str());
      break;
    }
    engine::CloseArea();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PackMemoFile)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunOverTable(argc, argv, "pack_bench", "quest.dbf", kRecords, &BuildTable);
}
