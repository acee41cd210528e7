// A Qt plugin that does nothing but leave a mark when it is loaded: its constructor appends a
// line "<kind> <its own path>" to the file that PX_PLUGIN_MARK names. The plugin's metadata
// (its interface and keys) is real, so Qt loads it where it would load a plugin of that kind;
// the object it gives is no plugin of that kind, so Qt then goes on without it.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QObject>
#include <QtPlugin>
#include <string>

namespace {

__attribute__((constructor)) void LeaveMark() {
  const char* mark = ::getenv("PX_PLUGIN_MARK");
  Dl_info info{};
  if (mark == nullptr || ::dladdr(reinterpret_cast<void*>(&LeaveMark), &info) == 0) return;
  const std::string line = std::string(PX_MARK_KIND) + ' ' + info.dli_fname + '\n';
  const int fd = ::open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

class MarkPlugin : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID PX_MARK_IID FILE PX_MARK_KEYS)
};

#include "plugin_mark.moc"
