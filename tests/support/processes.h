// Helpers for tests with several processes: a pipe to synchronise through (never sleeps) and
// the children of one test, each of which arms an alarm and ends with _exit, and all of which
// are killed and reaped when the owner goes, however the test ends. Children open their files
// inside their body, after the fork.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// One direction of a pipe; both ends close with the object.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(fd_, O_CLOEXEC), 0) << "pipe failed"; }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // Writes all `size` bytes; false on error (for instance when every reader is gone).
  bool Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t w = ::write(fd_[1], p, size);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      size -= static_cast<size_t>(w);
    }
    return true;
  }
  // Reads exactly `size` bytes; false at end of file (every writer gone) or on error.
  bool Read(void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t r = ::read(fd_[0], p, size);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      p += r;
      size -= static_cast<size_t>(r);
    }
    return true;
  }

  bool Put(char c) { return Write(&c, 1); }
  // Reads one byte; false at end of file or on error.
  bool Get(char* c) { return Read(c, 1); }
  // One byte; 0 at end of file or on error.
  char Get() {
    char c = 0;
    return Get(&c) ? c : 0;
  }
  // Blocks until every writer has closed its end; false when a byte or an error comes first.
  bool WaitClosed() {
    char c = 0;
    ssize_t r = 0;
    do {
      r = ::read(fd_[0], &c, 1);
    } while (r < 0 && errno == EINTR);
    return r == 0;
  }

  // True once the write end is closed everywhere (or something was written), without waiting.
  bool ClosedNow() const {
    pollfd p{fd_[0], POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN)) != 0;
  }

  void CloseRead() { Close(fd_[0]); }
  void CloseWrite() { Close(fd_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd_[2] = {-1, -1};
};

// In a child: retries a lock that is busy for a moment (another process's login or logout holds
// the table's lock byte); bounded, and the child's alarm stops a hang anyway.
template <typename F>
bool RetryBusyLock(F lock) {
  for (int i = 0; i < 1000000; ++i) {
    if (lock()) return true;
    ::sched_yield();
  }
  return false;
}

// A pipe that carries 32-bit values between our own processes, in this machine's byte order.
class ValuePipe : public Pipe {
 public:
  bool Put(int32_t v) { return Write(&v, sizeof v); }
  // Reads one value; false at end of file (every writer gone) or on error.
  bool Get(int32_t* v) { return Read(v, sizeof *v); }
  // One value; -1, and a failure, when a child ended before sending it.
  int32_t Get() {
    int32_t v = -1;
    EXPECT_TRUE(Get(&v)) << "a child ended early";
    return v;
  }
};

// The children of one test: every child still running when the object goes is killed and
// reaped.
class ChildProcesses {
 public:
  ChildProcesses() = default;
  ~ChildProcesses() {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  ChildProcesses(const ChildProcesses&) = delete;
  ChildProcesses& operator=(const ChildProcesses&) = delete;

  // Runs `body` in a child that arms alarm(alarm_seconds) first and ends with _exit(body()).
  // Returns the child's id, or -1 (and a test failure) when the fork fails.
  pid_t Start(const std::function<int()>& body, unsigned alarm_seconds = 30) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(alarm_seconds);
      ::_exit(body());
    }
    EXPECT_GT(pid, 0) << "fork failed";
    if (pid > 0) pids_.push_back(pid);
    return pid;
  }
  // Waits for the child and returns its exit status (-1 when it did not exit normally or is
  // not a running child of this object).
  int Wait(pid_t pid) {
    if (!Owns(pid)) return -1;
    int status = 0;
    pid_t r = 0;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    std::erase(pids_, pid);
    if (r != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  // Sends SIGKILL to the child; Wait (or the destructor) reaps it.
  void Kill(pid_t pid) {
    if (Owns(pid)) ::kill(pid, SIGKILL);
  }

 private:
  bool Owns(pid_t pid) const {
    return pid > 0 && std::find(pids_.begin(), pids_.end(), pid) != pids_.end();
  }
  std::vector<pid_t> pids_;
};

// The pids of this process's children, ended ones not yet collected included.
inline std::vector<pid_t> ChildPids() {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold blanks and parentheses.
    const size_t end = line.rfind(')');
    char state = 0;
    int ppid = 0;
    if (end != std::string::npos &&
        std::sscanf(line.c_str() + end + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid())
      children.push_back(std::atoi(entry->d_name));
  }
  ::closedir(proc);
  return children;
}

}  // namespace testing_support
