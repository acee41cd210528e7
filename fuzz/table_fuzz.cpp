// Fuzz target for damaged question tables and memo files, read the way the programs read their
// question table. The first input byte picks the mode (its value modulo 3), the rest is a file:
//   0: the question table; beside it the sound memo file of the generation its version byte
//      names (0x8B: block size from the header, else 512-byte blocks);
//   1: the memo file (512-byte blocks) beside the sound table of that generation;
//   2: the memo file (block size from its header) beside the sound table of that generation.
// The sound files are the bank of table_fuzz_bank.h, which the seeds are made from.
//
// Each input is read twice through the table component:
//   - as the programs open their question table: read-only, shared, halting off. Every record
//     is walked and read (every field as text, every memo as lines), then the question
//     window's jumps are made (first, last, middle, past the end), each read again;
//   - opened exclusive, where the engine reads records ahead: walked forwards to the end and
//     backwards to the start, every record read.
// A damaged file may be refused at the open or give errors on the way; it must never crash,
// read out of bounds, halt the program, or keep a walk from ending.
//
// Beyond the sanitizers, the target checks that a walk ends within as many steps as the file
// has bytes, that the exclusive open has its read-ahead on, and that the sound files (the seeds
// as they stand) give no error at all and show their three records.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "components/core/wen_common.h"
#include "components/core/wen_dataset.h"
#include "components/core/wen_dbf.h"
#include "components/core/wen_field.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/work_area.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/table_fuzz_bank.h"
#include "platform/core/clock.h"
#include "platform/core/halt.h"
#include "platform/core/language.h"

namespace {

using components::TWenDataSet;
using components::TWenDbf;
using components::TWenField;

constexpr int kBankRecords = 3;
constexpr int kBankMemoLines = 11;  // 5 + 3 + 3: the 300-character line reads whole

std::string g_dir;  // the private folder of the files, removed at exit
std::string g_table;
std::string g_memo;
std::string g_table_bytes[2];  // the sound bank: [0] 512-byte blocks, [1] block size in header
std::string g_memo_bytes[2];
volatile size_t g_sink = 0;  // keeps the reads from being optimised away

using fuzz_files::Check;
using fuzz_files::ReadAll;
using fuzz_files::WriteAll;

// What one reading of the input saw.
struct TReading {
  bool Opened = false;
  bool Clean = true;      // no engine error and no exception
  int32_t Records = 0;    // records the forward walk showed
  int32_t MemoLines = 0;  // memo lines it read
};

// Takes the engine's error state into `r` and clears it, as the next step starts afresh.
void Note(TReading& r) {
  r.Clean = r.Clean && engine::ErrorCode == 0;
  engine::ErrorCode = 0;
  engine::ErrorMsg.clear();
}

// Reads the active record as the question window's controls do: every field as text, every
// memo as lines. Returns the number of memo lines.
int32_t ReadRecord(TWenDataSet* ds, TReading& r) {
  int32_t lines = 0;
  for (TWenField* f : ds->Fields()) {
    g_sink = g_sink + f->GetText().size();
    if (f->FieldType == 'M') {
      for (const std::string& line : f->GetLines()) {
        g_sink = g_sink + line.size();
        ++lines;
      }
    }
    Note(r);
  }
  return lines;
}

// Opens the table through the component; false when it was refused.
bool OpenTable(TWenDbf& dbf, bool exclusive, TReading& r) {
  dbf.CreateIndex = components::ciNotFound;
  dbf.SetExclusive(exclusive);
  dbf.SetDbfFileName(g_table);
  dbf.SetActive(true);
  Note(r);
  r.Opened = dbf.Active();
  return r.Opened;
}

// Steps through the records with MoveBy(step) to the end (the start), reading each record.
void Walk(TWenDbf& dbf, int step, size_t bound, TReading& r, bool count) {
  TWenDataSet* ds = dbf.DataSet();
  size_t steps = 0;
  while (step > 0 ? !ds->Eof() : !ds->Bof()) {
    if (++steps > bound)
      Check(false, step > 0 ? "forward walk does not end" : "backward walk does not end");
    const int32_t lines = ReadRecord(ds, r);
    if (count) {
      ++r.Records;
      r.MemoLines += lines;
    }
    ds->MoveBy(step);
    Note(r);
  }
}

// The programs' reading: read-only, shared, halting off; a walk and the window's jumps.
TReading ReadAsPrograms(size_t bound) {
  TReading r;
  engine::OpenModeOverride = 0;
  try {
    TWenDbf dbf;
    dbf.SetName("WenDbf1");
    if (!OpenTable(dbf, false, r)) return r;
    Walk(dbf, 1, bound, r, true);
    const int32_t count = dbf.RecCount();
    Note(r);
    for (const int32_t rec : {1, count, (count + 1) / 2, count + 1}) {
      dbf.Go(rec);
      // Past the end is an error of its own; what is read there must still be sound.
      if (rec > count) engine::ErrorCode = 0;
      Note(r);
      ReadRecord(dbf.DataSet(), r);
    }
  } catch (const std::exception&) {
    // The programs show such an error and go on (or end at the open).
    r.Clean = false;
  }
  engine::ErrorCode = 0;
  return r;
}

// The exclusive reading with the read-ahead on: forwards to the end, backwards to the start.
TReading ReadExclusive(size_t bound) {
  TReading r;
  engine::OpenModeOverride = 65535;
  try {
    TWenDbf dbf;
    dbf.SetName("WenDbf2");
    if (OpenTable(dbf, true, r)) {
      const engine::TWorkAreaRec* wa = engine::CurrentWorkArea();
      Check(wa != nullptr && wa->Dbf.ReadAheadOn, "exclusive open without read-ahead");
      Walk(dbf, 1, bound, r, true);
      Walk(dbf, -1, bound, r, false);
    }
  } catch (const std::exception&) {
    r.Clean = false;
  }
  engine::OpenModeOverride = 0;
  engine::ErrorCode = 0;
  return r;
}

void CheckSound(const TReading& r, const char* how) {
  if (r.Opened && r.Clean && r.Records == kBankRecords && r.MemoLines == kBankMemoLines) return;
  std::fprintf(stderr,
               "table_fuzz: the sound bank read %s: opened %d, clean %d, %d records, %d memo "
               "lines\n",
               how, r.Opened, r.Clean, r.Records, r.MemoLines);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::SetTestNow({2026, 3, 15});
  platform::SetTestLanguage("en_US.UTF-8");
  engine::StartEngine();
  components::InitClassLayer();
  engine::AbortOnError = false;
  platform::SetMessageHook([](const std::string&, const std::string&, platform::MessageIcon,
                              platform::MessageButtons) { return platform::kResultOk; });
  g_dir = fuzz_files::PrivateDir("tablefuzz");
  g_table = g_dir + "QUESTION.DBF";
  g_memo = g_dir + "QUESTION.DBT";
  const table_fuzz::TBankKind* kinds[2] = {&table_fuzz::kBank131, &table_fuzz::kBank139};
  for (int k = 0; k < 2; ++k) {
    Check(table_fuzz::MakeBank(g_table, *kinds[k]), "make the sound bank");
    g_table_bytes[k] = ReadAll(g_table);
    g_memo_bytes[k] = ReadAll(g_memo);
  }
  engine::ErrorCode = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  const char* file = reinterpret_cast<const char*>(data + 1);
  const size_t file_size = size - 1;
  bool sound = false;
  if (mode == 0) {
    const int k = file_size > 0 && data[1] == 0x8B ? 1 : 0;
    WriteAll(g_table, file, file_size);
    WriteAll(g_memo, g_memo_bytes[k].data(), g_memo_bytes[k].size());
    sound = g_table_bytes[k] == std::string(file, file_size);
  } else {
    const int k = mode - 1;
    WriteAll(g_table, g_table_bytes[k].data(), g_table_bytes[k].size());
    WriteAll(g_memo, file, file_size);
    sound = g_memo_bytes[k] == std::string(file, file_size);
  }
  // A walk takes at most one step a record and one more; no file has more records than bytes.
  const size_t bound = g_table_bytes[0].size() + file_size + 2;
  const TReading shared = ReadAsPrograms(bound);
  const TReading exclusive = ReadExclusive(bound);
  if (sound) {
    CheckSound(shared, "as the programs read it");
    CheckSound(exclusive, "exclusive");
  }
  engine::CloseAll();
  engine::ErrorCode = 0;
  engine::ErrorMsg.clear();
  return 0;
}
