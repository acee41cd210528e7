// Writes the seed corpus of table_fuzz into the folder given as the only argument: the sound
// bank of each memo generation as a question table (mode byte 0) and as a memo file (mode
// bytes 1 and 2), each seed the mode byte followed by the file's bytes.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/engine.h"
#include "engine/error.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/table_fuzz_bank.h"

namespace {

using fuzz_files::ReadAll;

bool WriteSeed(const std::string& path, char mode, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.put(mode);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: table_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "/";
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  std::string dir;
  if (!fuzz_files::MakeTempDir("tableseeds", &dir)) return 1;

  engine::StartEngine();
  engine::AbortOnError = false;
  bool ok = true;
  const struct {
    const table_fuzz::TBankKind& kind;
    const char* name;
    char memo_mode;
  } banks[] = {{table_fuzz::kBank131, "131", 1}, {table_fuzz::kBank139, "139", 2}};
  for (const auto& b : banks) {
    // The name the target gives its files: the generation-139 memo header holds it.
    const std::string folder = dir + b.name + "/";
    std::filesystem::create_directories(folder, ec);
    const std::string table = folder + "QUESTION.DBF";
    if (!table_fuzz::MakeBank(table, b.kind)) {
      std::fprintf(stderr, "table_fuzz_seeds: bank %s: %s\n", b.name, engine::ErrorMsg.c_str());
      ok = false;
      break;
    }
    const std::string memo = folder + "QUESTION.DBT";
    ok = ok && WriteSeed(out + "table" + b.name, 0, ReadAll(table));
    ok = ok && WriteSeed(out + "memo" + b.name, b.memo_mode, ReadAll(memo));
  }
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
