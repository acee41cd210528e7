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

// Whether `open_it`, which opens the FIFO `fifo` for reading, returns within 10 s. It runs on
// the calling thread (a window's handler must run on Qt's); an open still waiting then is let
// through by opening and closing the FIFO's writing end, as often as it waits again, so the
// test goes on (and fails) instead of hanging.
inline bool ReturnsWithoutAWriter(const std::string& fifo, const std::function<void()>& open_it) {
  std::promise<void> returned;
  std::future<bool> let_through =
      std::async(std::launch::async, [&fifo, done = returned.get_future()] {
        bool waited = false;
        std::chrono::milliseconds wait = std::chrono::seconds(10);
        while (done.wait_for(wait) != std::future_status::ready) {
          waited = true;
          wait = std::chrono::milliseconds(100);
          // Without waiting itself: the writing end opens only while a reader waits.
          const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (writer >= 0) ::close(writer);
        }
        return waited;
      });
  open_it();
  returned.set_value();
  return !let_through.get();
}

}  // namespace testing_support
