// A FIFO in a file's place, for the tests that show an open never waits for a writer.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace testing_support {

// Makes a FIFO at `path`; whether it could.
inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Whether `open_it`, which opens the FIFO `fifo` for reading, returns within 10 s. An open still
// waiting then is let through by opening and closing the FIFO's writing end, so the test goes on
// (and fails) instead of hanging.
inline bool ReturnsWithoutAWriter(const std::string& fifo, const std::function<void()>& open_it) {
  std::future<void> done = std::async(std::launch::async, open_it);
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
    done.get();
    return true;
  }
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  done.get();
  return false;
}

}  // namespace testing_support
