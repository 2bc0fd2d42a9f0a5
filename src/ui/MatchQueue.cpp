#include "ui/MatchQueue.h"

#include <algorithm>

MatchQueue::MatchQueue(QObject* parent, Hooks hooks) : QObject(parent), hooks_(std::move(hooks)) {}

void MatchQueue::Hold(QTcpSocket* socket, bool fromServer) {
  const bool held =
      std::any_of(reads_.begin(), reads_.end(), [socket](const HeldRead& h) { return h.socket == socket; });
  if (!held) reads_.push_back({socket, fromServer});
}

// Qt signals no new read for data that comes while a handler runs, so what
// is still pending after a read is served the same way as a held one.
void MatchQueue::ReadyRead(QTcpSocket* socket, bool fromServer) {
  if (hooks_.closing()) return;
  QPointer<QTcpSocket> guard(socket);  // the turn may outlive the connection
  if (hooks_.busy() || serving_) {
    // Bytes that reach the connection whose read the turn answers raise no
    // read event of their own; whatever they hold came before this read.
    for (const auto& [other, accepted] : hooks_.connections())
      if (other != socket && other->bytesAvailable() > 0) Hold(other, accepted);
    Hold(socket, fromServer);
    return;
  }
  hooks_.read(socket, fromServer);
  if (!hooks_.closing() && guard && guard->bytesAvailable() > 0) {
    Hold(guard, fromServer);
    ServeLater();
  }
}

void MatchQueue::Closed(QTcpSocket* socket) {
  if (!socket || hooks_.closing()) return;
  // It may be the connection that a running turn answers, still in use
  // further up; it is let go once the held reads are served.
  if (hooks_.busy() || serving_)
    reads_.push_back({socket, true});
  else
    socket->deleteLater();
}

void MatchQueue::Tell(const QString& text) {
  if (texts_.size() < kTextLimit) texts_.append(text);
  ServeLater();
}

void MatchQueue::ServeLater() {
  QMetaObject::invokeMethod(
      this, [this] { Serve(); }, Qt::QueuedConnection);
}

void MatchQueue::Serve() {
  if (serving_ || hooks_.closing()) return;
  serving_ = true;
  while (!reads_.empty() && !hooks_.busy() && !hooks_.closing()) {
    HeldRead held = reads_.front();
    reads_.pop_front();
    if (!held.socket) continue;
    if (held.socket->bytesAvailable() > 0) {
      hooks_.read(held.socket, held.fromServer);
      if (!held.socket) continue;
    }
    const bool again =
        std::any_of(reads_.begin(), reads_.end(), [&](const HeldRead& h) { return h.socket == held.socket; });
    if (held.socket->bytesAvailable() > 0) {
      if (!again) reads_.push_back(held);
    } else if (held.fromServer && !again && held.socket->state() == QAbstractSocket::UnconnectedState) {
      held.socket->deleteLater();  // closed during a turn; nothing uses it now
    }
  }
  serving_ = false;

  // Then what the match has to tell the user. While the first box is open,
  // the match goes on, and the box gathers later texts itself.
  while (!hooks_.closing() && !hooks_.busy() && !texts_.isEmpty()) hooks_.tell(texts_.takeFirst());
}
