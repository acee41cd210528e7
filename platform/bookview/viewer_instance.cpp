/*
 * Gives each book one viewer per user through a local socket and a lock file, both named from a
 * hash of the book's path. The constructor sets up how the server answers a one-line request. Lock
 * makes simultaneous starts take turns. HandOver asks a listening viewer to come forward and
 * return its pid. Listen makes this process the one that answers.
 */
#include "platform/bookview/viewer_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include "platform/core/paths.h"

namespace bookview {
namespace {

// Bounds each separate wait in HandOver (connect, write, and every read of the answer), so an
// unresponsive peer can cost several such waits in total.
constexpr int kAnswerWaitMs = 3000;
// The whole request, newline included. The server compares the line it reads to this byte for
// byte, and closes the socket without answering on any mismatch.
constexpr QByteArrayView kRequest = "front\n";

// The socket's full path in the user's private folder; empty when there is none.
QString SocketPath(const QString& book) {
  const std::string folder = platform::PrivateRuntimeDir();
  if (folder.empty()) return {};
  QFileInfo info(book);
  // canonicalFilePath resolves links but is empty for a missing file, which then falls back to the
  // absolute path.
  const QString canonical = info.canonicalFilePath();
  const QByteArray key =
      QFile::encodeName(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
  // Keeps the first 24 hex digits, that is 96 of SHA-256's 256 bits.
  const QByteArray hash =
      QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
  return QFile::decodeName(QByteArray::fromStdString(folder)) + QStringLiteral("bookview-") +
         QString::fromLatin1(hash);
}

}  // namespace

ViewerInstance::ViewerInstance(const QString& book) : name_(SocketPath(book)) {
  // Without a private folder there is no lock file, so Lock then always returns false.
  if (!name_.isEmpty()) lock_ = std::make_unique<QLockFile>(name_ + QStringLiteral(".lock"));
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(&server_, &QLocalServer::newConnection, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      // Each accepted socket deletes itself once the peer disconnects.
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // Partial data stays buffered until a later readyRead completes the line.
        if (!socket->canReadLine()) return;
        const QByteArray request = socket->readLine();
        if (request != kRequest.toByteArray()) {
          socket->disconnectFromServer();
          return;
        }
        if (bring_to_front_) bring_to_front_();
        // The newline after the pid ends HandOver's read loop.
        socket->write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        socket->flush();
        socket->disconnectFromServer();
      });
    }
  });
}

bool ViewerInstance::Lock() { return lock_ && lock_->tryLock(5000); }

void ViewerInstance::Unlock() {
  if (lock_) lock_->unlock();
}

qint64 ViewerInstance::HandOver() {
  if (name_.isEmpty()) return 0;
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kAnswerWaitMs)) return 0;
  socket.write(kRequest.data(), kRequest.size());
  if (!socket.waitForBytesWritten(kAnswerWaitMs)) return 0;
  QByteArray answer;
  // Reads until a newline or a timed-out wait. For example, "4321\n" yields 4321, while no answer
  // or a non-number yields 0.
  while (!answer.contains('\n')) {
    if (!socket.waitForReadyRead(kAnswerWaitMs)) break;
    answer += socket.readAll();
  }
  bool number = false;
  const qint64 pid = answer.trimmed().toLongLong(&number);
  return number && pid > 0 ? pid : 0;
}

bool ViewerInstance::Listen(std::function<void()> bring_to_front) {
  bring_to_front_ = std::move(bring_to_front);
  if (name_.isEmpty()) return false;
  if (server_.listen(name_)) return true;
  // A failed listen may be due to a leftover socket file; it is removed and listening is tried
  // once more.
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

}  // namespace bookview
