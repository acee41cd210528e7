// A randomized stress of several processes writing one shared table with memos and indexes
// while they are killed at random moments.
//
// Each round starts N worker processes. A worker opens the table shared (or now and then
// exclusively), with both indexes, and appends records with memos, rewrites records with new
// memo texts and keys, rewrites only their memos, and packs the memo file when it holds the table
// exclusively, following the engine's locking protocol. Before a write changes any file it
// journals the state it is about to write; once the engine reported success it journals the
// state as written (one write(2) of a fixed-size entry to an append-only file, so a kill never
// leaves half an entry). Meanwhile the parent kills a random worker with SIGKILL at random
// moments and starts it again. At the end of the round every worker is asked to stop, and with
// none running the parent checks the files against the journal: every file opens, every record
// holds its last completed state (or one it was being given when its writer died) and a memo
// that reads that state's text whole, no two records share memo blocks and none lies in a free
// run, and every index agrees with the table (stress_table.h).
//
// Usage: memo_stress [--seed N] [--gen 131|139] [--rounds N] [--seconds N] [--workers N]
//                    [--round-ms N] [--kill-ms N] [--no-kills] [--max-records N]
//                    [--epoch-rounds N] [--block N] [--folder DIR] [--keep-going]
// The table grows to --max-records records (400); every --epoch-rounds rounds (50) it is made
// anew, empty, so that appends go on through a long run and a check stays short.
// The run ends after --rounds rounds or --seconds seconds, whichever comes first (0: no
// limit). It prints one summary line and exits 0 when no check found a violation, 1 when one
// did (each violation is printed with the seed and round; one the files still show at a later
// check is not counted again), 2 on a usage or setup error. The files are kept after a
// violation. The summary's memos-of-other-state adds up, over the checks, the records whose memo
// reads the text of a state they were being given when their writer died (allowed);
// indexes-rebuilt counts the indexes a check found with a stale header count and rebuilt, as a
// program that checks the count does.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/index_common.h"
#include "engine/work_area.h"
#include "tests/engine/stress/stress_table.h"

namespace {

using stress::TOp;
using stress::TPhase;
using stress::TRecordState;

struct TOptions {
  uint64_t seed = 1;
  uint32_t gen = 131;
  int64_t rounds = 100;
  int64_t seconds = 0;
  int workers = 4;
  int round_ms = 400;
  int kill_ms = 60;
  bool kills = true;
  int32_t max_records = 400;
  int64_t epoch_rounds = 50;
  uint16_t block = 512;
  std::string folder;
  bool keep_going = false;
};

// One journal entry: written whole by one write(2) to a file opened for appending.
struct TEntry {
  char phase;
  char op;
  uint8_t worker;
  uint8_t unused;
  int32_t id;
  int32_t ver;
  char key[stress::kKeyLength];
  uint32_t round;
  uint32_t unused2;
};
static_assert(sizeof(TEntry) == 32);

constexpr const char* kJournalName = "journal.bin";

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void SleepMs(uint64_t ms) {
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// ---- The worker ------------------------------------------------------------------------

volatile sig_atomic_t g_stop = 0;

void OnStop(int) { g_stop = 1; }

[[noreturn]] void WorkerMain(const TOptions& o, int worker, uint32_t round, uint64_t seed,
                             int journal_fd) {
  struct sigaction act {};
  act.sa_handler = OnStop;
  ::sigaction(SIGUSR1, &act, nullptr);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::sigprocmask(SIG_UNBLOCK, &usr1, nullptr);

  using namespace engine;
  ResetEngine();
  AbortOnError = false;
  // A writer that dies leaves its place in the index semaphore's read count until every
  // program has logged out: the others give up such a wait soon and go on.
  ReadWaitTicks = 9;
  SemaphoreLockWaitMs = 1000;
  TableLockWaitMs = 1000;
  SemaphoreReadRetryMs = 1000;

  std::mt19937_64 rng(seed);
  const stress::TJournal journal = [&](TPhase phase, TOp op, int32_t id, const TRecordState& s) {
    TEntry e{};
    e.phase = static_cast<char>(phase);
    e.op = static_cast<char>(op);
    e.worker = static_cast<uint8_t>(worker);
    e.id = id;
    e.ver = s.ver;
    std::memcpy(e.key, s.key.data(), std::min<size_t>(s.key.size(), sizeof e.key));
    e.round = round;
    if (::write(journal_fd, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) ::_exit(20);
  };
  auto key = [&] { return stress::KeyText(static_cast<uint32_t>(rng())); };

  while (!g_stop) {
    // An exclusive open needs a moment when no other worker has the table open: it tries for
    // a while, and every worker leaves gaps between its sessions.
    const bool exclusive = rng() % 8 == 0;
    int rc = -1;
    for (int tries = exclusive ? 100 : 1; rc != 0 && tries > 0 && !g_stop; --tries) {
      rc = stress::OpenTable(o.folder, exclusive, true);
      if (rc != 0) SleepMs(1);
    }
    ErrorCode = 0;
    if (rc != 0) continue;
    const int ops = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < ops && !g_stop && CurrentWorkArea() != nullptr; ++i) {
      const int pick = static_cast<int>(rng() % 100);
      try {
        const int32_t count = RecCount();
        const int32_t some = count > 0 ? 1 + static_cast<int32_t>(rng() % count) : 0;
        if (exclusive && pick < 12) {
          stress::PackMemos(journal);
        } else if (count == 0 || (pick < 40 && count < o.max_records)) {
          stress::AppendRecord(key(), journal);
        } else if (pick < 70) {
          stress::RewriteRecord(some, key(), journal);
        } else {
          stress::RewriteRecord(some, "", journal);
        }
      } catch (const EWendalError&) {
        if (CurrentWorkArea() != nullptr) Unlock();
      }
      ErrorCode = 0;
    }
    try {
      CloseAll();
    } catch (const EWendalError&) {
    }
    ErrorCode = 0;
    SleepMs(rng() % 3);
  }
  ::_exit(0);
}

// ---- The parent ------------------------------------------------------------------------

struct TWorker {
  pid_t pid = -1;
  uint32_t starts = 0;
};

struct TTotals {
  int64_t kills = 0;
  int64_t appends = 0;
  int64_t rewrites = 0;
  int64_t memo_edits = 0;
  int64_t packs = 0;
  int64_t memos_of_other_state = 0;
  int64_t indexes_rebuilt = 0;
  int64_t violations = 0;
  int64_t violated_rounds = 0;
};

class TStress {
 public:
  explicit TStress(const TOptions& o) : o_(o), workers_(static_cast<size_t>(o.workers)) {}

  // A new empty table and journal, with no worker running.
  bool NewEpoch() {
    if (journal_fd_ >= 0) ::close(journal_fd_);
    std::error_code ec;
    for (const std::filesystem::directory_entry& e :
         std::filesystem::directory_iterator(o_.folder, ec)) {
      std::filesystem::remove(e.path(), ec);
    }
    const std::string made = stress::CreateTable(o_.folder, o_.gen, o_.block);
    engine::ResetEngine();
    if (!made.empty()) {
      std::fprintf(stderr, "memo_stress: cannot create the table: %s\n", made.c_str());
      return false;
    }
    journal_fd_ = ::open((o_.folder + kJournalName).c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (journal_fd_ < 0) {
      std::fprintf(stderr, "memo_stress: cannot create the journal\n");
      return false;
    }
    journal_read_ = 0;
    expected_ = stress::TExpectation();
    seen_.clear();
    return true;
  }

  int Run() {
    // The workers unblock SIGUSR1 once their handler is set, so an early stop is never lost.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &usr1, nullptr);

    const uint64_t start = NowMs();
    std::mt19937_64 rng(SplitMix(o_.seed));
    uint32_t round = 0;
    for (; o_.rounds == 0 || round < o_.rounds; ++round) {
      if (o_.seconds > 0 && NowMs() - start >= static_cast<uint64_t>(o_.seconds) * 1000) break;
      if (round % o_.epoch_rounds == 0 && !NewEpoch()) return 2;
      RunRound(round + 1, rng);
      if (!Check(round + 1) && !o_.keep_going) {
        ++round;
        break;
      }
    }
    if (journal_fd_ >= 0) ::close(journal_fd_);
    std::printf(
        "memo_stress: seed %llu generation %u workers %d rounds %u seconds %llu kills %lld "
        "appends %lld rewrites %lld memo-edits %lld packs %lld records %d "
        "memos-of-other-state %lld indexes-rebuilt %lld violations %lld in %lld rounds: %s\n",
        static_cast<unsigned long long>(o_.seed), o_.gen, o_.workers, round,
        static_cast<unsigned long long>((NowMs() - start) / 1000), static_cast<long long>(t_.kills),
        static_cast<long long>(t_.appends), static_cast<long long>(t_.rewrites),
        static_cast<long long>(t_.memo_edits), static_cast<long long>(t_.packs), records_,
        static_cast<long long>(t_.memos_of_other_state), static_cast<long long>(t_.indexes_rebuilt),
        static_cast<long long>(t_.violations), static_cast<long long>(t_.violated_rounds),
        t_.violations == 0 ? "passed" : "FAILED");
    return t_.violations == 0 ? 0 : 1;
  }

 private:
  void Start(size_t w, uint32_t round) {
    TWorker& worker = workers_[w];
    const uint64_t seed =
        SplitMix(o_.seed ^ (uint64_t{round} << 24) ^ (uint64_t{w} << 16) ^ worker.starts++);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) WorkerMain(o_, static_cast<int>(w), round, seed, journal_fd_);
    worker.pid = pid;
    if (pid < 0) Violation(round, "fork failed");
  }

  // Reaps worker w (which must have ended or be about to); its status as waitpid gives it.
  int Reap(size_t w) {
    int status = 0;
    while (::waitpid(workers_[w].pid, &status, 0) < 0 && errno == EINTR) {
    }
    workers_[w].pid = -1;
    return status;
  }

  void RunRound(uint32_t round, std::mt19937_64& rng) {
    for (size_t w = 0; w < workers_.size(); ++w) Start(w, round);
    const uint64_t end = NowMs() + static_cast<uint64_t>(o_.round_ms);
    auto next_kill = [&] { return NowMs() + 1 + rng() % static_cast<uint64_t>(2 * o_.kill_ms); };
    uint64_t kill_at = o_.kills ? next_kill() : UINT64_MAX;
    for (uint64_t now = NowMs(); now < end; now = NowMs()) {
      SleepMs(std::min<uint64_t>(std::min(kill_at, end) - now, 5));
      // A worker that ended on its own failed.
      for (size_t w = 0; w < workers_.size(); ++w) {
        int status = 0;
        if (::waitpid(workers_[w].pid, &status, WNOHANG) == workers_[w].pid) {
          workers_[w].pid = -1;
          Violation(round, "worker " + std::to_string(w) + " ended by itself: " + Status(status));
          Start(w, round);
        }
      }
      if (NowMs() >= kill_at) {
        const size_t w = static_cast<size_t>(rng() % workers_.size());
        ::kill(workers_[w].pid, SIGKILL);
        const int status = Reap(w);
        if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
          Violation(round,
                    "worker " + std::to_string(w) + " ended before its kill: " + Status(status));
        }
        ++t_.kills;
        Start(w, round);
        kill_at = next_kill();
      }
    }
    for (TWorker& worker : workers_) ::kill(worker.pid, SIGUSR1);
    const uint64_t limit = NowMs() + 30000;
    for (size_t w = 0; w < workers_.size(); ++w) {
      int status = 0;
      pid_t r = 0;
      while ((r = ::waitpid(workers_[w].pid, &status, WNOHANG)) == 0 && NowMs() < limit) {
        SleepMs(2);
      }
      if (r == 0) {
        ::kill(workers_[w].pid, SIGKILL);
        status = Reap(w);
        Violation(round, "worker " + std::to_string(w) + " did not stop within 30 seconds");
        continue;
      }
      workers_[w].pid = -1;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Violation(round, "worker " + std::to_string(w) + " ended with " + Status(status));
      }
    }
  }

  static std::string Status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
  }

  // Takes in the journal entries written since the last check.
  void ReadJournal() {
    FILE* f = std::fopen((o_.folder + kJournalName).c_str(), "rb");
    if (f == nullptr) return;
    std::fseek(f, static_cast<long>(journal_read_), SEEK_SET);
    TEntry e{};
    while (std::fread(&e, sizeof e, 1, f) == 1) {
      journal_read_ += sizeof e;
      const TRecordState state{e.ver, std::string(e.key, sizeof e.key)};
      expected_.Note(static_cast<TPhase>(e.phase), e.id, state);
      if (e.phase != static_cast<char>(TPhase::kDone)) continue;
      switch (static_cast<TOp>(e.op)) {
        case TOp::kAppend:
          ++t_.appends;
          break;
        case TOp::kRewrite:
          ++t_.rewrites;
          break;
        case TOp::kMemoEdit:
          ++t_.memo_edits;
          break;
        case TOp::kPack:
          ++t_.packs;
          break;
      }
    }
    std::fclose(f);
  }

  bool Check(uint32_t round) {
    ReadJournal();
    const stress::TCheckResult r = stress::CheckTable(o_.folder, expected_);
    records_ = r.records;
    t_.memos_of_other_state += r.memos_of_other_state;
    t_.indexes_rebuilt += r.indexes_rebuilt;
    // A violation the files still show from an earlier round is not counted again.
    std::set<std::string> now(r.violations.begin(), r.violations.end());
    for (const std::string& v : now) {
      if (seen_.count(v) == 0) Violation(round, v);
    }
    seen_ = std::move(now);
    const bool clean = violations_this_round_.count(round) == 0;
    return clean;
  }

  void Violation(uint32_t round, const std::string& what) {
    ++t_.violations;
    if (violations_this_round_.insert(round).second) ++t_.violated_rounds;
    std::printf("memo_stress: seed %llu generation %u round %u: %s\n",
                static_cast<unsigned long long>(o_.seed), o_.gen, round, what.c_str());
    std::fflush(stdout);
  }

  TOptions o_;
  std::vector<TWorker> workers_;
  int journal_fd_ = -1;
  uint64_t journal_read_ = 0;
  stress::TExpectation expected_;
  TTotals t_;
  int32_t records_ = 0;
  std::set<std::string> seen_;
  std::set<uint32_t> violations_this_round_;
};

bool ParseOptions(int argc, char** argv, TOptions* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](int64_t* v) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      *v = std::strtoll(argv[++i], &end, 10);
      return end != nullptr && *end == '\0' && *v >= 0;
    };
    int64_t v = 0;
    if (a == "--no-kills") {
      o->kills = false;
    } else if (a == "--keep-going") {
      o->keep_going = true;
    } else if (a == "--folder" && i + 1 < argc) {
      o->folder = argv[++i];
    } else if (!value(&v)) {
      return false;
    } else if (a == "--seed") {
      o->seed = static_cast<uint64_t>(v);
    } else if (a == "--gen" && (v == 131 || v == 139)) {
      o->gen = static_cast<uint32_t>(v);
    } else if (a == "--rounds") {
      o->rounds = v;
    } else if (a == "--seconds") {
      o->seconds = v;
    } else if (a == "--workers" && v >= 1 && v <= 64) {
      o->workers = static_cast<int>(v);
    } else if (a == "--round-ms" && v >= 1) {
      o->round_ms = static_cast<int>(v);
    } else if (a == "--kill-ms" && v >= 1) {
      o->kill_ms = static_cast<int>(v);
    } else if (a == "--epoch-rounds" && v >= 1) {
      o->epoch_rounds = v;
    } else if (a == "--max-records" && v >= 1) {
      o->max_records = static_cast<int32_t>(v);
    } else if (a == "--block" && v >= 32 && v <= 32768 && v % 32 == 0) {
      o->block = static_cast<uint16_t>(v);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: memo_stress [--seed N] [--gen 131|139] [--rounds N] [--seconds N] "
                 "[--workers N] [--round-ms N] [--kill-ms N] [--no-kills] [--max-records N] "
                 "[--epoch-rounds N] "
                 "[--block N] [--folder DIR] [--keep-going]\n");
    return 2;
  }
  // The files live in a folder of the run's own, which every new table empties: a folder
  // "memo_stress_files" inside the one given, or a new temporary folder that is removed after a
  // run without violations.
  std::error_code ec;
  std::string top = o.folder;
  const bool temporary = top.empty();
  if (temporary) {
    const char* base = std::getenv("TMPDIR");
    top = std::string(base && *base ? base : "/tmp") + "/memo_stress.XXXXXX";
    if (::mkdtemp(top.data()) == nullptr) return 2;
  }
  o.folder = (std::filesystem::path(top) / "memo_stress_files").string() + "/";
  std::filesystem::create_directories(o.folder, ec);
  if (ec) {
    std::fprintf(stderr, "memo_stress: cannot create %s\n", o.folder.c_str());
    return 2;
  }
  engine::StartEngine();
  const int rc = TStress(o).Run();
  if (temporary && rc == 0) std::filesystem::remove_all(o.folder, ec);
  if (temporary && rc != 0)
    std::printf("memo_stress: the files are kept in %s\n", o.folder.c_str());
  return rc;
}
