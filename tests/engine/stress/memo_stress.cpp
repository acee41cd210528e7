// A randomized stress of several processes writing one shared table with memos and indexes
// while they are killed at random moments, and others open and read it meanwhile.
//
// Each round starts N worker processes. A worker opens the table shared (or now and then
// exclusively), with both indexes, and appends records with memos, rewrites records with new
// memo texts and keys, rewrites only their memos, and packs the memo file when it holds the table
// exclusively, following the engine's locking protocol. Before a write changes any file it
// journals the state it is about to write; once the engine reported success it journals the
// state as written, and once the engine reported a failure it journals the write as failed (one
// write(2) of a fixed-size entry to an append-only file, so a kill never leaves half an entry).
// An open refused because an index carries the out-of-date mark makes the worker open the table
// exclusively and build the marked indexes again, as a program does. Meanwhile the parent kills
// a random worker with SIGKILL at random moments and starts it again.
//
// Beside them run --readers reader processes (never killed: a reader killed while counted in the
// index semaphore's read count would rightly hold every writer off for the designed wait). A
// reader opens the table shared with both indexes as a program does (USE, then the index open),
// walks it a little (top, a few skips, a seek of a key, a jump to a record) and closes it, over
// and over, counting every open and every failure by its error code. Under the lock of a record
// it reads that record and its memo whole and checks that they are one the writers could have
// left (stress_table.h). Allowed failures: 32 at the open (a worker holds the table exclusively),
// 1202 (a semaphore or table lock wait ran out, as after a writer killed while writing), 212
// and 100 in the walk outside a lock (a record read while an append that did not complete was
// taken back), 212 under a record lock (the same, before the lock was taken), and 222 or 254
// about an index that keeps the out-of-date mark for 200 ms while the reader still holds the
// table (so nobody could build it again): a write that failed or was killed left it marked.
// A 222 or 254 about an index without a lasting mark is a damage report; when the check after
// the round finds the files sound it is false damage, a violation. Every other failure, a record
// read under its lock that is not one the writers could have left, and a reader that ends
// otherwise than asked, is a violation.
//
// With --flush-on-write the workers run with the engine's FlushOnWrite on. With
// --inject-failures (or --fail-every N: about one write in N; 6 by default) a worker now and
// then arms the file layer's change hook to refuse one change (the k-th from arming, k random up
// to 32, any file: table, memo, indexes, semaphore) of its next write. The write must then fail
// and change nothing, and the worker goes on (it closes the table and opens it again). A write
// whose refused change was one of the semaphore file or a lock is journaled as of unknown
// outcome (the engine may report a failed release after the write went in), every other failed
// write as failed, so the check expects the record's previous state (no record for an append).
// A write whose refused change was a write, flush or truncation of the table, memo or an index
// file and that the engine reported done is a violation (a failure reported as success).
//
// At the end of the round every worker and reader is asked to stop, and with none running the
// parent checks the files against the journal: every file opens, every record holds its last
// completed state (or one it was being given when its writer died) and a memo that reads that
// state's text whole, no two records share memo blocks and none lies in a free run, and every
// index agrees with the table (stress_table.h).
//
// Usage: memo_stress [--seed N] [--gen 131|139] [--rounds N] [--seconds N] [--workers N]
//                    [--readers N] [--flush-on-write] [--inject-failures] [--fail-every N]
//                    [--round-ms N] [--kill-ms N] [--no-kills] [--max-records N]
//                    [--epoch-rounds N] [--block N] [--folder DIR] [--keep-going]
// Workers 4, readers 2 by default. The table grows to --max-records records (400); every
// --epoch-rounds rounds (50) it is made anew, empty, so that appends go on through a long run and
// a check stays short.
// The run ends after --rounds rounds or --seconds seconds, whichever comes first (0: no
// limit). It prints one summary line and exits 0 when no check found a violation, 1 when one
// did (each violation is printed with the seed and round; one the files still show at a later
// check is not counted again), 2 on a usage or setup error. The files are kept after a
// violation. The summary counts: the readers' opens tried and opened, their failed opens and
// failed walks by code ("m" after 222 or 254: about a marked index), false damage, the records
// read under a lock; writes failed and of unknown outcome, indexes built again by the workers,
// refused changes reported as success; completed writes lost (a record that holds none of the
// states its journal allows, or missing below the count completed appends reached), indexes out
// of step without their mark. Memos-of-other-state adds up, over the checks, the records whose
// memo reads the text of a state they were being given when their writer died (allowed);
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

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/index_build.h"
#include "engine/index_common.h"
#include "engine/index_driver.h"
#include "engine/index_nav.h"
#include "engine/work_area.h"
#include "platform/core/file.h"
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
  int readers = 2;
  bool flush_on_write = false;
  int fail_every = 0;  // 0: no injected failures
  int round_ms = 400;
  int kill_ms = 60;
  bool kills = true;
  int32_t max_records = 400;
  int64_t epoch_rounds = 50;
  uint16_t block = 512;
  std::string folder;
  bool keep_going = false;
};

// One journal entry: written whole by one write(2) to a file opened for appending. Besides the
// phases of stress::TPhase: kUnknown, a failed write whose refused change leaves its outcome
// open; kSilent, a write reported done although a change of it was refused (`change` and `file`
// say which).
constexpr char kUnknown = 'U';
constexpr char kSilent = 'S';
struct TEntry {
  char phase;
  char op;
  uint8_t worker;
  uint8_t change;  // the refused platform::TFileChange (kSilent)
  int32_t id;
  int32_t ver;
  char key[stress::kKeyLength];
  uint32_t round;
  char file[4];  // the refused file's extension (kSilent)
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

// Takes SIGUSR1 as the request to stop (the parent keeps it blocked until the handler is set).
void CatchStop() {
  struct sigaction act {};
  act.sa_handler = OnStop;
  ::sigaction(SIGUSR1, &act, nullptr);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
}

// Shortens the engine's waits: a writer that dies leaves its place in the index semaphore's
// read count until every program has logged out, and the others give up such a wait soon and
// go on.
void ShortWaits() {
  using namespace engine;
  ResetEngine();
  AbortOnError = false;
  ReadWaitTicks = 9;
  SemaphoreLockWaitMs = 1000;
  TableLockWaitMs = 1000;
  SemaphoreReadRetryMs = 1000;
}

// The injected failure: the change hook lets g_pass - 1 changes through and refuses the next.
int g_pass = 0;
bool g_refused = false;
platform::TFileChange g_refused_change = platform::TFileChange::kWrite;
std::string g_refused_path;

int RefuseOne(platform::TFileChange change, const std::string& path) {
  if (g_pass <= 0 || --g_pass > 0) return 0;
  g_refused = true;
  g_refused_change = change;
  g_refused_path = path;
  return EIO;
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// A refused change whose failure leaves the write's outcome open: one of the semaphore file
// (its release comes after the write went in) or a lock or unlock.
bool OutcomeOpen(platform::TFileChange change, const std::string& path) {
  using platform::TFileChange;
  return Extension(path) == "@S@" || change == TFileChange::kLock || change == TFileChange::kUnlock;
}

// A refused change that no write may survive and report done: a write, flush or truncation of
// the table, the memo file or an index.
bool MustFail(platform::TFileChange change, const std::string& path) {
  using platform::TFileChange;
  const std::string ext = Extension(path);
  return (ext == "DBF" || ext == "DBT" || ext == "NDX") &&
         (change == TFileChange::kWrite || change == TFileChange::kFlush ||
          change == TFileChange::kTruncate);
}

// Opens the table exclusively (when no one else has it open) and builds again every index that
// carries the out-of-date mark, as a program does when an open refuses such an index.
void RebuildMarked(const TOptions& o, std::mt19937_64& rng, const stress::TJournal& journal) {
  using namespace engine;
  int rc = -1;
  for (int tries = 300; rc != 0 && tries > 0 && !g_stop; --tries) {
    rc = stress::OpenTable(o.folder, true, false);
    if (rc != 0) SleepMs(1 + rng() % 2);
  }
  ErrorCode = 0;
  if (rc != 0) return;
  try {
    for (const auto& [name, expr] :
         {std::pair<const char*, const char*>{stress::kKeyIndexName, "KEY"},
          std::pair<const char*, const char*>{stress::kIdIndexName, "ID"}}) {
      if (!stress::IndexMarked(o.folder, name)) continue;
      ErrorCode = 0;
      MakeExprIndex(expr, o.folder + name);
      if (ErrorCode == 0) journal(TPhase::kDone, TOp::kRebuild, 0, {});
    }
  } catch (const EWendalError&) {
  }
  try {
    CloseAll();
  } catch (const EWendalError&) {
  }
  ErrorCode = 0;
}

[[noreturn]] void WorkerMain(const TOptions& o, int worker, uint32_t round, uint64_t seed,
                             int journal_fd) {
  CatchStop();
  using namespace engine;
  ShortWaits();
  FlushOnWrite = o.flush_on_write;

  std::mt19937_64 rng(seed);
  auto put = [&](const TEntry& e) {
    if (::write(journal_fd, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) ::_exit(20);
  };
  const stress::TJournal journal = [&](TPhase phase, TOp op, int32_t id, const TRecordState& s) {
    TEntry e{};
    e.phase = static_cast<char>(phase);
    e.op = static_cast<char>(op);
    e.worker = static_cast<uint8_t>(worker);
    e.id = id;
    e.ver = s.ver;
    std::memcpy(e.key, s.key.data(), std::min<size_t>(s.key.size(), sizeof e.key));
    e.round = round;
    if (phase == TPhase::kFailed && g_refused && OutcomeOpen(g_refused_change, g_refused_path)) {
      e.phase = kUnknown;
    }
    put(e);
    if (phase == TPhase::kDone && g_refused && MustFail(g_refused_change, g_refused_path)) {
      e.phase = kSilent;
      e.change = static_cast<uint8_t>(g_refused_change);
      const std::string ext = Extension(g_refused_path);
      std::memcpy(e.file, ext.data(), std::min<size_t>(ext.size(), sizeof e.file));
      put(e);
    }
  };
  auto key = [&] { return stress::KeyText(static_cast<uint32_t>(rng())); };

  while (!g_stop) {
    // An exclusive open needs a moment when no other worker has the table open: it tries for
    // a while, and every worker leaves gaps between its sessions.
    const bool exclusive = rng() % 8 == 0;
    int rc = -1;
    for (int tries = exclusive ? 100 : 1; rc != 0 && tries > 0 && !g_stop; --tries) {
      rc = stress::OpenTable(o.folder, exclusive, true);
      if (rc == 222) break;
      if (rc != 0) SleepMs(1);
    }
    ErrorCode = 0;
    if (rc == 222) RebuildMarked(o, rng, journal);
    if (rc != 0) continue;
    const int ops = 1 + static_cast<int>(rng() % 12);
    bool failed = false;
    for (int i = 0; i < ops && !g_stop && !failed && CurrentWorkArea() != nullptr; ++i) {
      const int pick = static_cast<int>(rng() % 100);
      g_refused = false;
      if (o.fail_every > 0 && rng() % static_cast<uint64_t>(o.fail_every) == 0) {
        g_pass = 1 + static_cast<int>(rng() % 32);
        platform::SetFileChangeHook(&RefuseOne);
      }
      bool ok = false;
      try {
        const int32_t count = RecCount();
        // Every fourth rewrite goes to the last record, which another worker may be appending
        // or taking back.
        const int32_t some =
            count > 0 ? (rng() % 4 == 0 ? count : 1 + static_cast<int32_t>(rng() % count)) : 0;
        if (exclusive && pick < 12) {
          ok = stress::PackMemos(journal);
        } else if (count == 0 || (pick < 40 && count < o.max_records)) {
          ok = stress::AppendRecord(key(), journal);
        } else if (pick < 70) {
          ok = stress::RewriteRecord(some, key(), journal);
        } else {
          ok = stress::RewriteRecord(some, "", journal);
        }
      } catch (const EWendalError&) {
        if (CurrentWorkArea() != nullptr) Unlock();
      }
      platform::SetFileChangeHook(nullptr);
      g_pass = 0;
      // After a write that failed where a change was refused the worker starts a new session,
      // as a program that reports the failure and goes on does (a marked index is refused at
      // the next open and built again).
      failed = !ok && g_refused;
      ErrorCode = 0;
    }
    g_refused = false;
    try {
      CloseAll();
    } catch (const EWendalError&) {
    }
    ErrorCode = 0;
    SleepMs(rng() % 3);
  }
  ::_exit(0);
}

// ---- The reader ------------------------------------------------------------------------

// What a reader saw, sent to the parent through a pipe as lines of text when it stops.
struct TReaderCounts {
  int64_t opens = 0;
  int64_t opened = 0;
  int64_t locked_reads = 0;
  std::map<std::string, int64_t> open_failures;  // allowed, by code ("254m": marked index)
  std::map<std::string, int64_t> walk_failures;
  std::vector<std::string> damage;      // 222 or 254 without a lasting mark
  std::vector<std::string> violations;  // everything else not allowed
};

class TReader {
 public:
  TReader(const TOptions& o, uint64_t seed) : o_(o), rng_(seed) {}

  void Run() {
    using namespace engine;
    while (!g_stop) {
      ++c_.opens;
      int rc = 0;
      try {
        rc = stress::OpenTable(o_.folder, false, true, true);
      } catch (const EWendalError&) {
        rc = ErrorCode != 0 ? ErrorCode : 254;
      }
      if (rc != 0) {
        Failure(rc, true, ErrorMsg);
      } else {
        ++c_.opened;
        Walk();
      }
      try {
        CloseAll();
      } catch (const EWendalError&) {
      }
      ErrorCode = 0;
      // Gaps between the sessions let a worker open the table exclusively now and then, longer
      // ones after a marked index, which a worker builds again with the table exclusive.
      SleepMs(pause_ ? 30 + rng_() % 30 : rng_() % 3);
      pause_ = false;
    }
  }

  std::string Report() const {
    std::string r = "C " + std::to_string(c_.opens) + " " + std::to_string(c_.opened) + " " +
                    std::to_string(c_.locked_reads) + "\n";
    for (const auto& [code, n] : c_.open_failures)
      r += "O " + code + " " + std::to_string(n) + "\n";
    for (const auto& [code, n] : c_.walk_failures)
      r += "W " + code + " " + std::to_string(n) + "\n";
    r += "D " + std::to_string(c_.damage.size()) + "\n";
    for (size_t i = 0; i < c_.damage.size() && i < 5; ++i) r += "d " + c_.damage[i] + "\n";
    r += "V " + std::to_string(c_.violations.size()) + "\n";
    for (size_t i = 0; i < c_.violations.size() && i < 10; ++i) r += "v " + c_.violations[i] + "\n";
    return r;
  }

 private:
  // One step of the walk; false (the failure noted) when the engine reported one.
  template <typename F>
  bool Step(const char* what, F step) {
    using namespace engine;
    ErrorCode = 0;
    try {
      step();
    } catch (const EWendalError&) {
      if (ErrorCode == 0) ErrorCode = 254;
    }
    if (ErrorCode == 0) return true;
    Failure(ErrorCode, false, std::string(what) + ": " + ErrorMsg);
    return false;
  }

  void Walk() {
    using namespace engine;
    if (rng_() % 3 == 0 && !Step("SET ORDER", [] { Set_Order_To(2); })) return;
    if (!Step("GO TOP", [] { GoTop(); })) return;
    const int skips = static_cast<int>(rng_() % 6);
    for (int i = 0; i < skips; ++i) {
      bool end = false;
      if (!Step("EOF", [&] { end = dEOF(); }) || end) break;
      if (!Step("SKIP", [] { SKIP(1); })) return;
    }
    const std::string key = stress::KeyText(static_cast<uint32_t>(rng_()));
    if (rng_() % 2 == 0 && !Step("SEEK", [&] { Find(key.substr(0, 1 + rng_() % 6)); })) return;
    int32_t count = 0;
    if (!Step("RECCOUNT", [&] { count = RecCount(); }) || count == 0) return;
    const int32_t r = 1 + static_cast<int32_t>(rng_() % static_cast<uint64_t>(count));
    if (!Step("GO", [&] { GO(r); })) return;
    // Under the record's lock no writer changes it: what it holds must be whole.
    bool locked = false;
    ErrorCode = 0;
    try {
      locked = RLock();
    } catch (const EWendalError&) {
    }
    ErrorCode = 0;
    if (!locked) return;
    std::string wrong;
    int rc = 0;
    try {
      rc = stress::ReadLockedRecord(r, &wrong);
    } catch (const EWendalError&) {
      rc = ErrorCode != 0 ? ErrorCode : 254;
    }
    if (rc == 212) {
      ++c_.walk_failures["212-locked"];
    } else if (rc == 222 || rc == 254 || rc == 1202) {
      Failure(rc, false, "GO under a record lock: " + engine::ErrorMsg);
    } else if (rc != 0) {
      c_.violations.push_back("record " + std::to_string(r) + " does not read under its lock (" +
                              std::to_string(rc) + "): " + Cut(engine::ErrorMsg));
    } else if (!wrong.empty()) {
      c_.violations.push_back(wrong);
    } else {
      ++c_.locked_reads;
    }
    ErrorCode = 0;
    try {
      Unlock();
    } catch (const EWendalError&) {
    }
    ErrorCode = 0;
  }

  static std::string Cut(std::string text) {
    if (text.size() > 200) text.resize(200);
    for (char& ch : text) {
      if (static_cast<unsigned char>(ch) < 32) ch = ' ';
    }
    return text;
  }

  // True when an index the failure may concern keeps the out-of-date mark for 200 ms, far
  // longer than a live writer's change keeps it; the caller still holds the table, so no one
  // can build it again meanwhile.
  bool LastingMark(const std::string& msg) const {
    std::vector<std::string> names;
    for (const char* name : {stress::kKeyIndexName, stress::kIdIndexName}) {
      if (msg.find(name) != std::string::npos) names.push_back(name);
    }
    if (names.size() != 1) names = {stress::kKeyIndexName, stress::kIdIndexName};
    auto marked = [&] {
      for (const std::string& n : names) {
        if (stress::IndexMarked(o_.folder, n)) return true;
      }
      return false;
    };
    if (!marked()) return false;
    for (int i = 0; i < 20; ++i) {
      SleepMs(10);
      if (!marked()) return false;
    }
    return true;
  }

  void Failure(int code, bool open, const std::string& msg) {
    std::map<std::string, int64_t>& counts = open ? c_.open_failures : c_.walk_failures;
    const std::string at = open ? "open" : "walk";
    if (code == 222 || code == 254) {
      if (engine::CurrentWorkArea() != nullptr && LastingMark(msg)) {
        ++counts[std::to_string(code) + "m"];
        pause_ = true;
      } else {
        c_.damage.push_back(at + " failed with " + std::to_string(code) + " about an index " +
                            "without a lasting mark: " + Cut(msg));
      }
    } else if (code == 1202 || (open && code == 32) || (!open && (code == 212 || code == 100))) {
      ++counts[std::to_string(code)];
    } else {
      c_.violations.push_back(at + " failed with " + std::to_string(code) + ": " + Cut(msg));
    }
  }

  const TOptions& o_;
  std::mt19937_64 rng_;
  TReaderCounts c_;
  bool pause_ = false;
};

[[noreturn]] void ReaderMain(const TOptions& o, uint64_t seed, int result_fd) {
  CatchStop();
  ShortWaits();
  TReader reader(o, seed);
  reader.Run();
  const std::string report = reader.Report();
  size_t done = 0;
  while (done < report.size()) {
    const ssize_t n = ::write(result_fd, report.data() + done, report.size() - done);
    if (n <= 0) ::_exit(21);
    done += static_cast<size_t>(n);
  }
  ::_exit(0);
}

// ---- The parent ------------------------------------------------------------------------

struct TWorker {
  pid_t pid = -1;
  uint32_t starts = 0;
  int result_fd = -1;  // a reader's end of its result pipe
};

struct TTotals {
  int64_t kills = 0;
  int64_t appends = 0;
  int64_t rewrites = 0;
  int64_t memo_edits = 0;
  int64_t packs = 0;
  int64_t memos_of_other_state = 0;
  int64_t indexes_rebuilt = 0;
  int64_t opens = 0;
  int64_t opened = 0;
  int64_t locked_reads = 0;
  std::map<std::string, int64_t> open_failures;
  std::map<std::string, int64_t> walk_failures;
  int64_t false_damage = 0;
  int64_t damage_beside_faults = 0;  // damage reports in rounds whose check found a fault
  int64_t failed_writes = 0;
  int64_t unknown_writes = 0;
  int64_t worker_rebuilds = 0;
  int64_t silent_failures = 0;
  int64_t writes_lost = 0;
  int64_t indexes_out_of_step = 0;
  int64_t violations = 0;
  int64_t violated_rounds = 0;
};

class TStress {
 public:
  explicit TStress(const TOptions& o)
      : o_(o), workers_(static_cast<size_t>(o.workers)), readers_(static_cast<size_t>(o.readers)) {}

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
    auto by_code = [](const std::map<std::string, int64_t>& m) {
      std::string text;
      for (const auto& [code, n] : m)
        text += (text.empty() ? "" : ",") + code + ":" + std::to_string(n);
      return text.empty() ? std::string("none") : text;
    };
    auto ll = [](int64_t v) { return static_cast<long long>(v); };
    std::printf(
        "memo_stress: seed %llu generation %u workers %d readers %d%s%s rounds %u seconds %llu "
        "kills %lld appends %lld rewrites %lld memo-edits %lld packs %lld records %d "
        "memos-of-other-state %lld indexes-rebuilt %lld opens %lld opened %lld "
        "open-failures %s walk-failures %s locked-reads %lld false-damage %lld "
        "damage-beside-faults %lld failed-writes %lld unknown-outcome %lld worker-rebuilds %lld "
        "reported-success %lld writes-lost %lld indexes-out-of-step %lld "
        "violations %lld in %lld rounds: %s\n",
        static_cast<unsigned long long>(o_.seed), o_.gen, o_.workers, o_.readers,
        o_.flush_on_write ? " flush-on-write" : "",
        o_.fail_every > 0 ? (" fail-every " + std::to_string(o_.fail_every)).c_str() : "", round,
        static_cast<unsigned long long>((NowMs() - start) / 1000), ll(t_.kills), ll(t_.appends),
        ll(t_.rewrites), ll(t_.memo_edits), ll(t_.packs), records_, ll(t_.memos_of_other_state),
        ll(t_.indexes_rebuilt), ll(t_.opens), ll(t_.opened), by_code(t_.open_failures).c_str(),
        by_code(t_.walk_failures).c_str(), ll(t_.locked_reads), ll(t_.false_damage),
        ll(t_.damage_beside_faults), ll(t_.failed_writes), ll(t_.unknown_writes),
        ll(t_.worker_rebuilds), ll(t_.silent_failures), ll(t_.writes_lost),
        ll(t_.indexes_out_of_step), ll(t_.violations), ll(t_.violated_rounds),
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

  void StartReader(size_t r, uint32_t round) {
    TWorker& reader = readers_[r];
    const uint64_t seed = SplitMix(o_.seed ^ (uint64_t{round} << 24) ^ (uint64_t{r} << 16) ^
                                   0x5EADE5ull ^ reader.starts++);
    int fds[2];
    if (::pipe(fds) != 0) {
      Violation(round, "pipe failed");
      return;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      ReaderMain(o_, seed, fds[1]);
    }
    ::close(fds[1]);
    reader.pid = pid;
    reader.result_fd = fds[0];
    if (pid < 0) Violation(round, "fork failed");
  }

  // Takes in what reader r (ended) sent.
  void ReadReport(size_t r, uint32_t round) {
    TWorker& reader = readers_[r];
    std::string text;
    char buf[4096];
    for (ssize_t n = 0; (n = ::read(reader.result_fd, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    ::close(reader.result_fd);
    reader.result_fd = -1;
    const std::string who = "reader " + std::to_string(r) + " ";
    size_t at = 0;
    bool whole = false;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.size() < 2) continue;
      const std::string rest = line.substr(2);
      long long a = 0, b = 0, c = 0;
      char code[32] = {};
      switch (line[0]) {
        case 'C':
          if (std::sscanf(rest.c_str(), "%lld %lld %lld", &a, &b, &c) == 3) {
            t_.opens += a;
            t_.opened += b;
            t_.locked_reads += c;
          }
          break;
        case 'O':
        case 'W':
          if (std::sscanf(rest.c_str(), "%31s %lld", code, &a) == 2) {
            (line[0] == 'O' ? t_.open_failures : t_.walk_failures)[code] += a;
          }
          break;
        case 'D':
          damage_ += std::atoll(rest.c_str());
          break;
        case 'd':
          damage_text_.push_back(who + rest);
          break;
        case 'V':
          whole = true;
          if (std::atoll(rest.c_str()) > 10) {
            Violation(round, who + "saw " + rest + " faults, the first 10 follow");
          }
          break;
        case 'v':
          Violation(round, who + rest);
          break;
        default:
          break;
      }
    }
    if (!whole) Violation(round, who + "sent no whole report");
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
    for (size_t r = 0; r < readers_.size(); ++r) StartReader(r, round);
    const uint64_t end = NowMs() + static_cast<uint64_t>(o_.round_ms);
    auto next_kill = [&] { return NowMs() + 1 + rng() % static_cast<uint64_t>(2 * o_.kill_ms); };
    uint64_t kill_at = o_.kills ? next_kill() : UINT64_MAX;
    for (uint64_t now = NowMs(); now < end; now = NowMs()) {
      SleepMs(std::min<uint64_t>(std::min(kill_at, end) - now, 5));
      // A worker that ended on its own failed.
      for (size_t w = 0; w < workers_.size(); ++w) {
        int status = 0;
        if (workers_[w].pid > 0 &&
            ::waitpid(workers_[w].pid, &status, WNOHANG) == workers_[w].pid) {
          workers_[w].pid = -1;
          Violation(round, "worker " + std::to_string(w) + " ended by itself: " + Status(status));
          Start(w, round);
        }
      }
      for (size_t r = 0; r < readers_.size(); ++r) {
        int status = 0;
        if (readers_[r].pid > 0 &&
            ::waitpid(readers_[r].pid, &status, WNOHANG) == readers_[r].pid) {
          readers_[r].pid = -1;
          Violation(round, "reader " + std::to_string(r) + " ended by itself: " + Status(status));
          ReadReport(r, round);
          StartReader(r, round);
        }
      }
      if (NowMs() >= kill_at) {
        const size_t w = static_cast<size_t>(rng() % workers_.size());
        if (workers_[w].pid <= 0) {
          Start(w, round);
          kill_at = next_kill();
          continue;
        }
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
    for (TWorker& worker : workers_) {
      if (worker.pid > 0) ::kill(worker.pid, SIGUSR1);
    }
    for (TWorker& reader : readers_) {
      if (reader.pid > 0) ::kill(reader.pid, SIGUSR1);
    }
    const uint64_t limit = NowMs() + 30000;
    auto stop = [&](TWorker& p, const std::string& who) {
      if (p.pid <= 0) return;
      int status = 0;
      pid_t r = 0;
      while ((r = ::waitpid(p.pid, &status, WNOHANG)) == 0 && NowMs() < limit) SleepMs(2);
      if (r == 0) {
        ::kill(p.pid, SIGKILL);
        while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
        }
        p.pid = -1;
        Violation(round, who + " did not stop within 30 seconds");
        return;
      }
      p.pid = -1;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Violation(round, who + " ended with " + Status(status));
      }
    };
    for (size_t w = 0; w < workers_.size(); ++w) stop(workers_[w], "worker " + std::to_string(w));
    for (size_t r = 0; r < readers_.size(); ++r) {
      stop(readers_[r], "reader " + std::to_string(r));
      if (readers_[r].result_fd >= 0) ReadReport(r, round);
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
      if (e.phase == kUnknown) {
        ++t_.unknown_writes;
        continue;
      }
      if (e.phase == kSilent) {
        ++t_.silent_failures;
        Violation(e.round, "worker " + std::to_string(e.worker) + " was told its write of record " +
                               std::to_string(e.id) + " (ver " + std::to_string(e.ver) +
                               ") succeeded although the " + ChangeName(e.change) + " of its ." +
                               std::string(e.file, strnlen(e.file, sizeof e.file)) +
                               " file was refused");
        continue;
      }
      expected_.Note(static_cast<TPhase>(e.phase), e.id, state);
      if (e.phase == static_cast<char>(TPhase::kFailed)) ++t_.failed_writes;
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
        case TOp::kRebuild:
          ++t_.worker_rebuilds;
          break;
      }
    }
    std::fclose(f);
  }

  static std::string ChangeName(uint8_t change) {
    static const char* const kNames[] = {
        "create", "write",  "truncation", "flush",   "permission change",
        "lock",   "unlock", "rename",     "removal", "folder sync"};
    return change < std::size(kNames) ? kNames[change] : "change";
  }

  bool Check(uint32_t round) {
    ReadJournal();
    const stress::TCheckResult r = stress::CheckTable(o_.folder, expected_);
    records_ = r.records;
    t_.memos_of_other_state += r.memos_of_other_state;
    t_.indexes_rebuilt += r.indexes_rebuilt;
    // A violation the files still show from an earlier round is not counted again.
    std::set<std::string> now(r.violations.begin(), r.violations.end());
    bool fresh = false;
    for (const std::string& v : now) {
      if (seen_.count(v) == 0) {
        Violation(round, v);
        fresh = true;
      }
    }
    if (fresh) {
      t_.writes_lost += r.writes_lost;
      t_.indexes_out_of_step += r.indexes_out_of_step;
    }
    // A report of a damaged index, about one without a lasting mark, is false when the files
    // are sound.
    if (r.violations.empty()) {
      t_.false_damage += damage_;
      for (const std::string& d : damage_text_) Violation(round, "false damage: " + d);
      if (damage_ > static_cast<int64_t>(damage_text_.size())) {
        Violation(round, std::to_string(damage_ - static_cast<int64_t>(damage_text_.size())) +
                             " more false damage reports");
      }
    } else {
      t_.damage_beside_faults += damage_;
      for (const std::string& d : damage_text_) {
        std::printf(
            "memo_stress: seed %llu generation %u round %u: damage report beside a "
            "fault: %s\n",
            static_cast<unsigned long long>(o_.seed), o_.gen, round, d.c_str());
      }
    }
    damage_ = 0;
    damage_text_.clear();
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
  std::vector<TWorker> readers_;
  int64_t damage_ = 0;  // damage reports of this round's readers
  std::vector<std::string> damage_text_;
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
    } else if (a == "--flush-on-write") {
      o->flush_on_write = true;
    } else if (a == "--inject-failures") {
      if (o->fail_every == 0) o->fail_every = 6;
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
    } else if (a == "--readers" && v <= 64) {
      o->readers = static_cast<int>(v);
    } else if (a == "--fail-every" && v >= 1) {
      o->fail_every = static_cast<int>(v);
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
                 "[--workers N] [--readers N] [--flush-on-write] [--inject-failures] "
                 "[--fail-every N] [--round-ms N] [--kill-ms N] [--no-kills] [--max-records N] "
                 "[--epoch-rounds N] [--block N] [--folder DIR] [--keep-going]\n");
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
