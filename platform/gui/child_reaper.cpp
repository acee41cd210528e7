#include "platform/gui/child_reaper.h"

#include <errno.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace platform::gui {
namespace {

// True once `pid` has ended and its status is collected (or it is no child of ours to wait
// for); false while it runs.
bool Collect(pid_t pid) {
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  return done != 0;
}

// Children handed over while no application object existed, tried again at the next call.
std::vector<pid_t>& Waiting() {
  static std::vector<pid_t> waiting;
  return waiting;
}

// Lives as a child of the application object, so that it goes with it; a later application
// object gets a new one.
class Reaper : public QObject {
 public:
  explicit Reaper(QObject* parent) : QObject(parent) {
    poll_.setInterval(kReaperPollMs);
    connect(&poll_, &QTimer::timeout, this, &Reaper::Poll);
  }

  // The children still running wait for the next application object.
  ~Reaper() override {
    for (Watched& w : watched_) {
      delete w.notifier;
      ::close(w.fd);
      Waiting().push_back(w.pid);
    }
    Waiting().insert(Waiting().end(), polled_.begin(), polled_.end());
  }

  void Add(pid_t pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
      polled_.push_back(pid);
      if (!poll_.isActive()) poll_.start();
      return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    watched_.push_back({pid, fd, notifier});
    // A pidfd reads as ready once its process has ended.
    connect(notifier, &QSocketNotifier::activated, this, [this, pid] { Ended(pid); });
  }

  int Count() const { return static_cast<int>(watched_.size() + polled_.size()); }

 private:
  struct Watched {
    pid_t pid;
    int fd;
    QSocketNotifier* notifier;
  };

  void Ended(pid_t pid) {
    auto it = std::find_if(watched_.begin(), watched_.end(),
                           [pid](const Watched& w) { return w.pid == pid; });
    if (it == watched_.end() || !Collect(pid)) return;
    it->notifier->setEnabled(false);
    it->notifier->deleteLater();
    ::close(it->fd);
    watched_.erase(it);
  }

  void Poll() {
    polled_.erase(std::remove_if(polled_.begin(), polled_.end(), Collect), polled_.end());
    if (polled_.empty()) poll_.stop();
  }

  std::vector<Watched> watched_;
  std::vector<pid_t> polled_;
  QTimer poll_;
};

QPointer<Reaper>& TheReaper() {
  static QPointer<Reaper> reaper;
  return reaper;
}

}  // namespace

void ReapWhenEnded(pid_t pid) {
  std::vector<pid_t>& waiting = Waiting();
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(), Collect), waiting.end());
  if (pid <= 0 || Collect(pid)) return;
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) {
    waiting.push_back(pid);
    return;
  }
  QPointer<Reaper>& reaper = TheReaper();
  if (!reaper) reaper = new Reaper(application);
  reaper->Add(pid);
}

int UnreapedChildren() {
  const QPointer<Reaper>& reaper = TheReaper();
  return static_cast<int>(Waiting().size()) + (reaper ? reaper->Count() : 0);
}

}  // namespace platform::gui
