// What a match holds back while the window cannot serve it: the connections
// whose reads wait, in the order they came, and the texts for the user.
//
// A computer turn lets window events run, and a match message that came
// then would play a move in the middle of the search. So while the window
// is busy (a turn runs), a read is held, and it is served, in arrival order,
// once the window is free. Texts for the user (a message that did not
// convert, a connection that failed) wait the same way: a message box
// opened in the middle of a turn would hold the turn, and the match with
// it, until the user closes it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class MatchQueue : public QObject {
 public:
  struct Hooks {
    // True while nothing may be served: a turn runs.
    std::function<bool()> busy;
    // True once the window is closing: nothing is served any more.
    std::function<bool()> closing;
    // Serves one read of a connection, as its read event would.
    std::function<void(QTcpSocket* socket, bool fromServer)> read;
    // Shows one text to the user (it may let events run).
    std::function<void(const QString& text)> tell;
    // Every connection of the match, each with whether it is one the
    // server accepted, for what is pending on them.
    std::function<std::vector<std::pair<QTcpSocket*, bool>>()> connections;
  };

  // A flood of bad messages fills the texts only so far.
  static constexpr qsizetype kTextLimit = 64;

  MatchQueue(QObject* parent, Hooks hooks);

  // A read event of socket: served now, or held while the window is busy.
  void ReadyRead(QTcpSocket* socket, bool fromServer);
  // A server connection that closed: let go at once when nothing can still
  // be using it, else once the held reads have been served.
  void Closed(QTcpSocket* socket);
  // A text for the user, shown once the window is free.
  void Tell(const QString& text);
  // Serves what waits, from the event loop, once the window is free.
  void ServeLater();
  bool Waiting() const { return !reads_.empty() || !texts_.isEmpty(); }

 private:
  struct HeldRead {
    QPointer<QTcpSocket> socket;
    bool fromServer;
  };

  void Hold(QTcpSocket* socket, bool fromServer);
  void Serve();

  Hooks hooks_;
  std::deque<HeldRead> reads_;
  QStringList texts_;
  bool serving_ = false;
};
