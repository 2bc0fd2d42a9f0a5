// The match roles of the window: the server and client buttons, the socket
// events and the move reply. Two copies of the game play each other over
// TCP port 1000 with the INIT and AIGO messages.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

#include "net/Message.h"
#include "ui/Unit1.h"

using namespace reversi;

namespace {

// A peer that floods us is read in bounded pieces; each read is one message.
constexpr qint64 kReadBufferBytes = 64 * 1024;

std::string ToGbk(const QString& text) {
  QStringEncoder gbk("GBK");
  if (gbk.isValid()) return QByteArray(gbk(text)).toStdString();
  // A Qt without the GBK codec still sends the two side texts right.
  if (text == kWhiteText) return net::kGbkWhite;
  if (text == kBlackText) return net::kGbkBlack;
  return text.toLatin1().toStdString();
}

bool Open(const QPointer<QTcpSocket>& socket) {
  return socket && socket->state() == QAbstractSocket::ConnectedState;
}

void Send(const QPointer<QTcpSocket>& socket, const std::string& text) {
  if (!Open(socket)) return;  // the peer went away meanwhile
  socket->write(text.data(), static_cast<qint64>(text.size()));
}

// A path as one word of a shell command, quoted where it needs to be.
QString ShellWord(const QString& path) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
  if (plain.match(path).hasMatch()) return path;
  QString quoted = path;
  quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
  return QStringLiteral("'") + quoted + QStringLiteral("'");
}

// A colour letter as the user can read it.
QString LetterText(char letter) {
  const auto byte = static_cast<unsigned char>(letter);
  if (byte > 0x20 && byte < 0x7F) return QString(QChar(byte));
  return QStringLiteral("0x%1").arg(byte, 2, 16, QChar('0'));
}

}  // namespace

void TForm1::BitBtn4Click(QObject*) {
  if (TurnRunning()) return;
  // Stop listening and close every connection of an earlier match.
  ServerSocket1->close();
  for (QTcpSocket* client : ServerSocket1->findChildren<QTcpSocket*>()) {
    client->abort();
    client->deleteLater();
  }
  // Every local address, IPv4 and IPv6, on one socket; where the system has
  // no IPv6 at all, IPv4 alone.
  bool listening = ServerSocket1->listen(QHostAddress::Any, net::kMatchPort);
  if (!listening && ServerSocket1->serverError() == QAbstractSocket::UnsupportedSocketOperationError)
    listening = ServerSocket1->listen(QHostAddress::AnyIPv4, net::kMatchPort);
  if (!listening) {
    ServerError(ServerSocket1->serverError(), ServerSocket1->errorString());
    return;
  }
  // A client that connects while the new game is drawn waits for it: its
  // INIT must carry the server's new board and side.
  startingServer_ = true;
  NewGame();
  ComboBox1->setEditText(kWhiteText);
  setWindowTitle(QStringLiteral("电脑对战(Server)准备好了"));
  startingServer_ = false;
  if (!closing_) ServerNewConnection();
}

void TForm1::BitBtn5Click(QObject*) {
  if (TurnRunning()) return;
  const QString host = Edit1->text();
  if (host.trimmed().isEmpty()) {
    ShowMessage(QStringLiteral("连接端口 %1 失败：没有填写对方主机IP").arg(net::kMatchPort));
    return;
  }
  if (ClientSocket1->state() != QAbstractSocket::UnconnectedState) {
    // Already connected or connecting: the host cannot change meanwhile.
    if (host != ClientSocket1->peerName())
      ShowMessage(QStringLiteral("已连接到 %1，不能改为连接 %2").arg(ClientSocket1->peerName(), host));
    return;
  }
  ClientSocket1->setReadBufferSize(kReadBufferBytes);
  ClientSocket1->connectToHost(host, net::kMatchPort);
}

void TForm1::ClientSocket1Connect(QTcpSocket*) { setWindowTitle(QStringLiteral("连上Server")); }

void TForm1::ServerNewConnection() {
  if (startingServer_) return;
  while (QTcpSocket* client = ServerSocket1->nextPendingConnection()) {
    client->setReadBufferSize(kReadBufferBytes);
    QPointer<QTcpSocket> guarded(client);
    connect(client, &QTcpSocket::readyRead, this, [this, guarded] {
      if (guarded) match_->ReadyRead(guarded, true);
    });
    // A connection that closes while a turn runs may be the one the turn
    // answers, still in use further up; it is let go when the turn is over.
    // Queued, so that nothing here runs while the connection or the window
    // is being destroyed.
    connect(
        client, &QTcpSocket::disconnected, this,
        [this, guarded] {
          if (guarded) match_->Closed(guarded);
        },
        Qt::QueuedConnection);
    ServerSocket1ClientConnect(client);
  }
}

void TForm1::ServerSocket1ClientConnect(QTcpSocket* Socket) {
  setWindowTitle(QStringLiteral("Client连上"));
  Send(Socket, net::ComposeInit(BoardSize, ToGbk(ComboBox1->currentText())));
}

void TForm1::ClientSocket1Read(QTcpSocket* Socket) {
  const QByteArray bytes = Socket->readAll();
  const std::string text = bytes.toStdString();
  switch (net::Classify(text)) {
    case net::Tag::Init: {
      TurnScope turn(this);
      QPointer<QTcpSocket> socket(Socket);
      const net::InitMessage init = net::ReadInit(text);
      if (!init.size.ok) {
        match_->Tell(QString::fromLatin1(init.size.error.c_str()) + QStringLiteral("."));
        return;
      }
      SpinEdit1->setValue(init.size.value);  // pulled into 4..20
      NewGame();
      if (closing_) return;
      if (init.sideIsBlack)
        ComboBox1->setEditText(kWhiteText);
      else if (init.sideIsWhite)
        ComboBox1->setEditText(kBlackText);
      AnswerWithComputerMove(socket);
      return;
    }
    case net::Tag::Aigo:
      MoveReply(Socket, bytes);
      return;
    case net::Tag::None:
      return;
  }
}

void TForm1::ServerSocket1ClientRead(QTcpSocket* Socket) {
  const QByteArray bytes = Socket->readAll();
  if (net::Classify(bytes.toStdString()) == net::Tag::Aigo) MoveReply(Socket, bytes);
}

void TForm1::MoveReply(QTcpSocket* Socket, const QByteArray& bytes) {
  const std::string text = bytes.toStdString();
  const net::AigoMessage move = net::ReadAigo(text);
  if (!move.hasLetter) return;  // nothing after the tag: not a move
  TurnScope turn(this);
  QPointer<QTcpSocket> socket(Socket);
  if (move.letter == kBlack)
    ComboBox1->setEditText(kBlackText);
  else if (move.letter == kWhite)
    ComboBox1->setEditText(kWhiteText);
  if (const net::Conversion* failed = net::FirstFailure(move)) {
    match_->Tell(QString::fromLatin1(failed->error.c_str()) + QStringLiteral("."));
    return;
  }
  const int32_t mx = move.x.value, my = move.y.value;
  // A move off the board or of no colour is not played and not answered.
  if (mx < 0 || mx >= BoardSize || my < 0 || my >= BoardSize) {
    match_->Tell(QStringLiteral("对方的走法不在棋盘上：(%1, %2)").arg(mx).arg(my));
    return;
  }
  if (move.letter != kBlack && move.letter != kWhite) {
    match_->Tell(QStringLiteral("对方的棋子颜色无效：%1").arg(LetterText(move.letter)));
    return;
  }
  PlaceStone(move.letter, mx, my);
  DrawBoard();
  if (closing_) return;
  ToggleSide();
  AnswerWithComputerMove(socket);
}

// The computer moves for the side to move and the move goes back to the
// peer, on its connection if that is still open.
void TForm1::AnswerWithComputerMove(const QPointer<QTcpSocket>& socket) {
  const char colour = SideToMove();  // taken before the move toggles the side
  int32_t x, y;
  ComputerMove(x, y);
  if (closing_) return;
  DrawBoard();
  if (closing_) return;
  if (x != -1) Send(socket, net::ComposeAigo(colour, x, y));
}

void TForm1::SocketError(QTcpSocket* socket) {
  // A peer that closes its end is the normal end of a match, not a failure.
  if (socket->error() == QAbstractSocket::RemoteHostClosedError) return;
  const QString message = QStringLiteral("连接 %1 端口 %2 失败：%3")
                              .arg(Edit1->text())
                              .arg(net::kMatchPort)
                              .arg(socket->errorString());
  match_->Tell(message);
}

void TForm1::ServerError(QAbstractSocket::SocketError error, const QString& what) {
  QString text = QStringLiteral("无法在端口 %1 上监听：%2").arg(net::kMatchPort).arg(what);
  // Refused for want of the right to open a port below 1024: say how to get it.
  if (error == QAbstractSocket::SocketAccessError)
    text += QStringLiteral(
                "\n\n普通用户不能打开 1024 以下的端口。安装本游戏的 Debian 软件包时，"
                "程序会自动得到这个权限。从源代码构建的程序，或者安装时没能得到这个权限的程序，"
                "请运行一次下面的命令（每次重新构建后都要再运行一次）：\n\n"
                "sudo setcap 'cap_net_bind_service=+ep' %1\n\n"
                "其他办法见 README 的“Playing over the network”一节。不要以 root 身份运行游戏。")
                .arg(ShellWord(QCoreApplication::applicationFilePath()));
  ShowMessage(text);
}
