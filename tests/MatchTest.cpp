// The match roles over real loopback sockets, with the test as the other
// copy: the window as server and as client, whole games, a second client,
// the server button closing a match, hostile peers, messages that come in
// the middle of a computer turn, and peers that leave during one.
//
// Port 1000 is privileged: without the right to bind it the tests skip.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "WindowTestSupport.h"

namespace reversi::test {
namespace {

constexpr quint16 kPort = 1000;
const QByteArray kWhiteGbk = "\xB0\xD7";  // 白
const QByteArray kBlackGbk = "\xBA\xDA";  // 黑

struct Move {
  int32_t x = -1, y = -1;
  bool none() const { return x == -1; }
};

// The messages as the test writes them, apart from the program's own code.
QByteArray Aigo(char colour, Move m) {
  return QString::asprintf("AIGO%c%4d %4d", colour, m.x, m.y).toLatin1();
}

QByteArray Init(int n, const QByteArray& side) { return QString::asprintf("INIT %4d ", n).toLatin1() + side; }

// A board of the test's own, kept with the rules.
struct Position {
  int32_t n = 0;
  char cells[kBoardBytes] = {};

  static Position Fresh(int32_t n) {
    Position p;
    p.n = n;
    std::memset(p.cells, kEmpty, sizeof p.cells);
    SetUpBoard(p.cells, n);
    return p;
  }
  static Position OfWindow() {
    Position p;
    p.n = BoardSize;
    std::memcpy(p.cells, Board, sizeof p.cells);
    return p;
  }
  Position Then(char colour, Move m) const {
    Position p = *this;
    PlaceStone(p.cells, p.n, colour, m.x, m.y);
    return p;
  }
  bool Full() const { return GameResult(cells, n) != kGameOn; }
  Move FirstLegal(char colour) const {
    for (int32_t x = 0; x < n; ++x)
      for (int32_t y = 0; y < n; ++y)
        if (CanPlace(cells, n, colour, x, y)) return {x, y};
    return {};
  }
  QString Outcome() const {
    const char r = GameResult(cells, n);
    if (r == kBlack) return QStringLiteral("黑胜%1").arg(StoneMargin(cells, n));
    if (r == kWhite) return QStringLiteral("白胜%1").arg(StoneMargin(cells, n));
    return QStringLiteral("平手");
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows(n, std::string(n, '.'));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (cells[CellIndex(x, y)] != kEmpty) rows[y][x] = cells[CellIndex(x, y)];
    return rows;
  }
};

// The move the window's search picks for side on p, with its settings now.
Move Expected(TForm1& form, const Position& p, char side) {
  Position copy = p;
  int32_t cellScore[kBoardBytes];
  int64_t leaves = 0;
  SearchSettings settings;
  settings.progressDepth = form.SpinEdit2->value();
  SearchContext ctx(copy.cells, p.n, p.n * p.n, cellScore, &leaves, &settings);
  Move m;
  const int32_t bound = TopCutBound(side);
  if (form.CheckBox4->isChecked())
    CutSearch(ctx, settings.progressDepth, side, m.x, m.y, bound, -bound);
  else
    FullSearch(ctx, settings.progressDepth, side, m.x, m.y);
  return m;
}

int Queued(QTcpSocket* s, unsigned long request) {
  int n = 0;
  return ::ioctl(static_cast<int>(s->socketDescriptor()), request, &n) == 0 ? n : -1;
}

// Nothing waits at this end of a connection: not in Qt's buffers and not in
// the kernel's, either way. A closed end moves nothing any more.
bool Quiet(QTcpSocket* s) {
  if (!s || s->state() != QAbstractSocket::ConnectedState) return true;
  return s->bytesToWrite() == 0 && s->bytesAvailable() == 0 && Queued(s, SIOCOUTQ) == 0 &&
         Queued(s, SIOCINQ) == 0;
}

// The test's end of a connection; everything that arrives is kept in order.
struct Peer {
  explicit Peer(QTcpSocket* s) : socket(s) {
    socket->setParent(nullptr);
    QObject::connect(socket.get(), &QTcpSocket::readyRead, [this] { received += socket->readAll(); });
    QObject::connect(socket.get(), &QTcpSocket::disconnected, [this] { closed = true; });
  }
  void Send(const QByteArray& bytes) {
    socket->write(bytes);
    socket->flush();
  }
  // What came after the first `from` bytes.
  QByteArray Since(qsizetype from) const { return received.mid(from); }
  std::unique_ptr<QTcpSocket> socket;
  QByteArray received;
  bool closed = false;
};

class Match : public ::testing::Test {
 protected:
  void SetUp() override {
    QTcpServer probe;
    QElapsedTimer waited;
    waited.start();
    while (!probe.listen(QHostAddress::AnyIPv4, kPort)) {
      if (probe.serverError() == QAbstractSocket::SocketAccessError)
        GTEST_SKIP() << "no permission to bind port " << kPort
                     << " (run as root or with CAP_NET_BIND_SERVICE)";
      // Another program may hold it for a while, such as a test run beside this one.
      if (waited.elapsed() > 60000)
        FAIL() << "port " << kPort << " is taken: " << probe.errorString().toStdString();
      QThread::msleep(200);
    }
    probe.close();
    form = ShowWindow();
    form->SpinEdit2->setValue(1);  // quick searches
    boxes.emplace();
  }

  void TearDown() override {
    peers.clear();
    server.reset();
    boxes.reset();
    form.reset();
    QCoreApplication::processEvents();
  }

  // The window's end of a peer's connection.
  QTcpSocket* WindowEnd(const Peer& peer) {
    if (form->ClientSocket1->state() == QAbstractSocket::ConnectedState &&
        form->ClientSocket1->localPort() == peer.socket->peerPort())
      return form->ClientSocket1;
    for (QTcpSocket* s : form->ServerSocket1->findChildren<QTcpSocket*>())
      if (s->state() == QAbstractSocket::ConnectedState && s->peerPort() == peer.socket->localPort())
        return s;
    return nullptr;
  }

  // Every byte sent either way has been read and handled, and no turn runs.
  bool Settled() {
    if (form->TurnRunning()) return false;
    for (auto& peer : peers)
      if (!Quiet(peer->socket.get()) || !Quiet(WindowEnd(*peer))) return false;
    return true;
  }

  // Waits until settled, lets what the handlers queued run (message boxes
  // among it), and waits again.
  void Settle(int timeoutMs = 10000) {
    ASSERT_TRUE(WaitUntil([&] { return Settled(); }, timeoutMs)) << "the match did not settle";
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(WaitUntil([&] { return Settled(); }, timeoutMs)) << "the match did not settle";
  }

  // Closes the test's ends; the window sees its connections close.
  void DropPeers() {
    peers.clear();
    ASSERT_TRUE(WaitUntil([&] { return form->ClientSocket1->state() == QAbstractSocket::UnconnectedState; }));
  }

  void Deliver(Peer& peer, const QByteArray& bytes) {
    peer.Send(bytes);
    Settle();
  }

  void StartServer() {
    server.reset();  // the test's own server would hold the port
    QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
    ASSERT_TRUE(form->ServerSocket1->isListening());
  }

  // A client of the window's server that has read its INIT.
  Peer& Connect(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
    auto* socket = new QTcpSocket;
    socket->connectToHost(address, kPort);
    peers.push_back(std::make_unique<Peer>(socket));
    Peer& peer = *peers.back();
    EXPECT_TRUE(WaitUntil([&] { return peer.received.size() >= 12 && WindowEnd(peer); }))
        << "no INIT from the window's server";
    return peer;
  }

  // The test as server on 127.0.0.1 (or the address given, typed into
  // 对方主机IP), the window connected to it.
  Peer& Accept(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
    form->ServerSocket1->close();  // the window's server would hold the port
    if (!server || server->serverAddress() != address) {
      server = std::make_unique<QTcpServer>();
      EXPECT_TRUE(server->listen(address, kPort)) << server->errorString().toStdString();
    }
    form->Edit1->setText(address.toString());
    QTest::mouseClick(form->BitBtn5, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return server->hasPendingConnections(); })) << "the window did not connect";
    peers.push_back(std::make_unique<Peer>(server->nextPendingConnection()));
    Peer& peer = *peers.back();
    EXPECT_TRUE(WaitUntil([&] { return form->windowTitle() == "连上Server"; }));
    return peer;
  }

  std::unique_ptr<TForm1> form;
  std::optional<MessageBoxCloser> boxes;
  std::unique_ptr<QTcpServer> server;
  std::vector<std::unique_ptr<Peer>> peers;
};

// ---------------------------------------------------------------- roles

TEST_F(Match, ServerSendsInitAndAnswersOnTheSameConnection) {
  struct Case {
    int n;
    const char* sideBefore;  // the server's side text when the client connects
    const char* init;        // its bytes in hexadecimal
    char client, server;     // the colours the INIT gives each
  };
  const Case cases[] = {
      {6, nullptr, "49 4e 49 54 20 20 20 20 36 20 b0 d7", kBlack, kWhite},
      {12, "黑", "49 4e 49 54 20 20 20 31 32 20 ba da", kWhite, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    DropPeers();
    form->SpinEdit1->setValue(c.n);
    StartServer();
    EXPECT_EQ(form->windowTitle(), "电脑对战(Server)准备好了");
    EXPECT_EQ(form->ComboBox1->currentText(), "白");
    if (c.sideBefore) form->ComboBox1->setEditText(c.sideBefore);
    Peer& peer = Connect();
    EXPECT_EQ(peer.received.toHex(' '), c.init);
    EXPECT_EQ(form->windowTitle(), "Client连上");

    Position p = Position::Fresh(c.n);
    const Move m = p.FirstLegal(c.client);
    p = p.Then(c.client, m);
    const Move reply = Expected(*form, p, c.server);
    ASSERT_FALSE(reply.none());
    Deliver(peer, Aigo(c.client, m));
    EXPECT_EQ(peer.Since(12), Aigo(c.server, reply));
    EXPECT_EQ(BoardRows(), p.Then(c.server, reply).Rows());
    EXPECT_EQ(form->ComboBox1->currentText(), c.client == kBlack ? "黑" : "白");
    EXPECT_EQ(form->windowTitle(), form->ComboBox1->currentText() + "下");
  }
  EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();
}

TEST_F(Match, ClientTakesTheInitAndOpensTheGame) {
  struct Case {
    const char* name;
    QByteArray init;
    int size;         // the board it then plays on; 0: the INIT is refused
    char colour;      // the colour of its first move
    const char* box;  // the error shown for a refused INIT
  };
  const Case cases[] = {
      {"8, white named", Init(8, kWhiteGbk), 8, kBlack, nullptr},
      {"99 pulled down to 20", Init(99, kWhiteGbk), 20, kBlack, nullptr},
      {"3 pulled up to 4, black named", Init(3, kBlackGbk), 4, kWhite, nullptr},
      {"no side text", "INIT    6", 6, kBlack, nullptr},
      {"white and more bytes", Init(5, kWhiteGbk + "xyz"), 5, kBlack, nullptr},
      {"unknown side text", Init(6, "??"), 6, kBlack, nullptr},
      {"tag only", "INIT", 0, 0, "'' is not a valid integer value."},
      {"size not a number", "INIT   x6 \xB0\xD7", 0, 0, "'  x6' is not a valid integer value."},
  };
  Peer& peer = Accept();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes->texts.clear();
    const qsizetype before = peer.received.size();
    const auto boardBefore = BoardRows();
    const int spinBefore = form->SpinEdit1->value();
    const Move first = c.size ? Expected(*form, Position::Fresh(c.size), c.colour) : Move{};
    Deliver(peer, c.init);
    if (!c.size) {
      EXPECT_EQ(boxes->texts, QStringList{c.box});
      EXPECT_EQ(peer.Since(before), "");
      EXPECT_EQ(BoardRows(), boardBefore);
      EXPECT_EQ(form->SpinEdit1->value(), spinBefore);
      continue;
    }
    EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();
    EXPECT_EQ(form->SpinEdit1->value(), c.size);
    EXPECT_EQ(peer.Since(before), Aigo(c.colour, first));
    EXPECT_EQ(BoardRows(), Position::Fresh(c.size).Then(c.colour, first).Rows());
    const QString other = c.colour == kBlack ? "白" : "黑";
    EXPECT_EQ(form->ComboBox1->currentText(), other);
    EXPECT_EQ(form->windowTitle(), other + "下");
  }
}

TEST_F(Match, ClientKeepsItsBoardWhenTheServerGoesAndConnectsAgain) {
  Peer& first = Accept();
  Deliver(first, Init(6, kWhiteGbk));
  ASSERT_EQ(first.received.size(), 14);
  const auto board = BoardRows();
  const QString caption = form->windowTitle();
  first.socket->disconnectFromHost();
  ASSERT_TRUE(WaitUntil([&] { return form->ClientSocket1->state() == QAbstractSocket::UnconnectedState; }));
  Settle();
  EXPECT_EQ(BoardRows(), board);
  EXPECT_EQ(form->windowTitle(), caption);
  EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();

  // The button connects anew and the next INIT starts a new game.
  Peer& second = Accept();
  const Move opening = Expected(*form, Position::Fresh(4), kBlack);
  Deliver(second, Init(4, kWhiteGbk));
  EXPECT_EQ(second.received, Aigo(kBlack, opening));
  EXPECT_EQ(BoardRows(), Position::Fresh(4).Then(kBlack, opening).Rows());
}

// A whole game against a peer that plays the first legal move it finds.
// Both boards must agree after every message, and the game must end on a
// full board with the outcome in the caption. (A game can also stall, when
// a side has no move: there is no pass message. These settings avoid it.)
TEST_F(Match, WholeGamesKeepBothBoardsTheSame) {
  struct Case {
    bool windowIsServer;
    int n, depth;
  };
  const Case cases[] = {{true, 4, 1}, {false, 6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.windowIsServer ? "server " : "client ") << c.n << " depth "
                                    << c.depth);
    DropPeers();
    form->SpinEdit1->setValue(c.n);
    form->SpinEdit2->setValue(c.depth);
    const char window = c.windowIsServer ? kWhite : kBlack;
    const char test = Opponent(window);
    Position p = Position::Fresh(c.n);
    Peer* peer;
    qsizetype seen = 0;
    bool windowToMove;
    if (c.windowIsServer) {
      StartServer();
      peer = &Connect();
      ASSERT_EQ(peer->received, Init(c.n, kWhiteGbk));
      seen = 12;
      windowToMove = false;
    } else {
      peer = &Accept();
      peer->Send(Init(c.n, kWhiteGbk));
      windowToMove = true;
    }
    for (int moves = 0; !p.Full(); windowToMove = !windowToMove) {
      if (windowToMove) {
        // The window has the peer's move (or the INIT) and answers it.
        const Move reply = Expected(*form, p, window);
        Settle();
        if (reply.none()) {
          EXPECT_EQ(peer->Since(seen), "");
          EXPECT_EQ(form->windowTitle(), QString(test == kBlack ? "黑" : "白") + "下");
          FAIL() << "stalled after " << moves << " moves: the window has no move";
        }
        ASSERT_EQ(peer->Since(seen), Aigo(window, reply)) << "after " << moves << " moves";
        seen += 14;
        p = p.Then(window, reply);
        ++moves;
        ASSERT_EQ(BoardRows(), p.Rows()) << "after " << moves << " moves";
      } else {
        const Move m = p.FirstLegal(test);
        ASSERT_FALSE(m.none()) << "stalled after " << moves << " moves: the peer has no move";
        p = p.Then(test, m);
        ++moves;
        peer->Send(Aigo(test, m));
      }
    }
    // The last move is played on both sides; nothing is sent after it.
    Settle();
    EXPECT_EQ(BoardRows(), p.Rows());
    EXPECT_EQ(form->windowTitle(), p.Outcome());
    EXPECT_EQ(peer->Since(seen), "");
    EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();
  }
}

TEST_F(Match, ASecondClientGetsItsOwnInitAndItsOwnReplies) {
  StartServer();
  Peer& a = Connect();
  Position p = Position::OfWindow();
  const Move m1 = p.FirstLegal(kBlack);
  p = p.Then(kBlack, m1);
  const Move r1 = Expected(*form, p, kWhite);
  Deliver(a, Aigo(kBlack, m1));
  ASSERT_EQ(a.Since(12), Aigo(kWhite, r1));
  p = p.Then(kWhite, r1);

  // The server now shows black to move: that is what the second INIT names.
  Peer& b = Connect();
  EXPECT_EQ(b.received, Init(6, kBlackGbk));
  EXPECT_EQ(form->windowTitle(), "Client连上");
  EXPECT_EQ(BoardRows(), p.Rows()) << "a new client does not reset the server's board";

  // b plays white on the same board and is answered on its own connection.
  const Move mb = p.FirstLegal(kWhite);
  p = p.Then(kWhite, mb);
  const Move rb = Expected(*form, p, kBlack);
  Deliver(b, Aigo(kWhite, mb));
  EXPECT_EQ(b.Since(12), Aigo(kBlack, rb));
  EXPECT_EQ(a.Since(26), "");
  EXPECT_EQ(BoardRows(), p.Then(kBlack, rb).Rows());
}

TEST_F(Match, TheServerButtonEndsTheMatch) {
  StartServer();
  Peer& a = Connect();
  const Position start = Position::OfWindow();
  Deliver(a, Aigo(kBlack, start.FirstLegal(kBlack)));
  ASSERT_EQ(a.received.size(), 26);
  form->ComboBox1->setEditText("黑");
  QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return a.closed; })) << "the client was not disconnected";
  EXPECT_EQ(BoardRows(), start.Rows());
  EXPECT_EQ(form->ComboBox1->currentText(), "白");
  EXPECT_EQ(form->windowTitle(), "电脑对战(Server)准备好了");
  EXPECT_TRUE(WaitUntil([&] {
    // A click sent by the test runs outside any event loop; what it lets go
    // is deleted when a loop would get back control.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return form->ServerSocket1->findChildren<QTcpSocket*>().isEmpty();
  }));

  // A new client starts from the fresh board.
  Peer& b = Connect();
  EXPECT_EQ(b.received, Init(6, kWhiteGbk));
}

TEST_F(Match, AServerThatCannotListenSaysWhyAndChangesNothing) {
  // Another program holds the port.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, kPort)) << other.errorString().toStdString();
  form->SpinEdit1->setValue(8);
  form->ComboBox1->setEditText("黑");
  form->setWindowTitle("黑下");
  const auto before = BoardRows();
  QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !boxes->texts.isEmpty(); })) << "no box for the failed listen";
  EXPECT_TRUE(boxes->texts.first().contains("1000")) << boxes->texts.first().toStdString();
  EXPECT_TRUE(boxes->texts.first().contains(form->ServerSocket1->errorString()))
      << boxes->texts.first().toStdString();
  EXPECT_FALSE(boxes->texts.first().contains("setcap")) << "a taken port is no matter of rights";
  EXPECT_FALSE(form->ServerSocket1->isListening());
  EXPECT_EQ(BoardRows(), before);
  EXPECT_EQ(BoardSize, 6);
  EXPECT_EQ(form->ComboBox1->currentText(), "黑");
  EXPECT_EQ(form->windowTitle(), "黑下");
}

// Takes the right to open ports below 1024 from this thread, as a copy of
// the game runs without it, and gives it back at the end of the scope. The
// window listens on the thread that presses its button, this one.
class WithoutLowPorts {
 public:
  WithoutLowPorts() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct less[2];
    std::memcpy(less, saved_, sizeof less);
    less[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)].effective &= ~CAP_TO_MASK(CAP_NET_BIND_SERVICE);
    dropped_ = syscall(SYS_capset, &header_, less) == 0;
  }
  ~WithoutLowPorts() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutLowPorts(const WithoutLowPorts&) = delete;
  WithoutLowPorts& operator=(const WithoutLowPorts&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool dropped_ = false;
};

// A copy without the right to open port 1000 says so, and says how to get
// it: the package's own set-up, or the one setcap line for this program.
// Refused for real where the system keeps port 1000 for programs with that
// right; the text of the refusal is also checked on its own, for systems
// that let every user open the port (where the real refusal cannot happen).
TEST_F(Match, AServerWithoutTheRightToOpenThePortSaysHowToGetIt) {
  const QString start = "无法在端口 1000 上监听：";
  const QString setcap = "sudo setcap 'cap_net_bind_service=+ep' " + QCoreApplication::applicationFilePath();
  auto hasTheHint = [&](const QString& text, const QString& reason) {
    EXPECT_TRUE(text.startsWith(start + reason)) << text.toStdString();
    EXPECT_TRUE(text.contains("\n" + setcap + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Debian 软件包")) << text.toStdString();
    EXPECT_TRUE(text.contains("Playing over the network")) << text.toStdString();
  };

  // The system's own refusal.
  bool refused = false;
  {
    WithoutLowPorts without;
    QTcpServer probe;
    refused =
        !probe.listen(QHostAddress::Any, kPort) && probe.serverError() == QAbstractSocket::SocketAccessError;
    probe.close();
    if (refused) {
      form->ComboBox1->setEditText("黑");
      form->setWindowTitle("黑下");
      const auto before = BoardRows();
      QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
      ASSERT_TRUE(WaitUntil([&] { return !boxes->texts.isEmpty(); })) << "no box for the refused port";
      EXPECT_EQ(form->ServerSocket1->serverError(), QAbstractSocket::SocketAccessError);
      hasTheHint(boxes->texts.first(), form->ServerSocket1->errorString());
      EXPECT_FALSE(form->ServerSocket1->isListening());
      EXPECT_EQ(BoardRows(), before);
      EXPECT_EQ(form->ComboBox1->currentText(), "黑");
      EXPECT_EQ(form->windowTitle(), "黑下");
    }
  }
  if (!refused)
    std::cout << "[   NOTE   ] this system lets every program open port " << kPort
              << ": the real refusal is not tried\n";

  // The refusal as the button reports it, standing in for the system's.
  boxes->texts.clear();
  form->ServerError(QAbstractSocket::SocketAccessError, "这个地址被保护了");
  ASSERT_EQ(boxes->texts.size(), 1);
  hasTheHint(boxes->texts.first(), "这个地址被保护了");
  // The rest of the errors get no such hint.
  boxes->texts.clear();
  form->ServerError(QAbstractSocket::AddressInUseError, "The bound address is already in use");
  EXPECT_EQ(boxes->texts, QStringList{start + "The bound address is already in use"});
}

// The server listens on IPv6 as well as on IPv4, and the client connects to
// an IPv6 address typed into 对方主机IP: a match over ::1 each way.
TEST_F(Match, PlaysOverIPv6) {
  {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
      GTEST_SKIP() << "no IPv6 loopback address on this machine";
  }
  const QHostAddress loopback6(QHostAddress::LocalHostIPv6);
  // The window as server: a client on ::1 gets the INIT and a reply.
  StartServer();
  Peer& client = Connect(loopback6);
  ASSERT_EQ(client.received, Init(6, kWhiteGbk));
  EXPECT_EQ(client.socket->peerAddress(), loopback6);
  Position p = Position::OfWindow();
  const Move m = p.FirstLegal(kBlack);
  p = p.Then(kBlack, m);
  const Move reply = Expected(*form, p, kWhite);
  Deliver(client, Aigo(kBlack, m));
  EXPECT_EQ(client.Since(12), Aigo(kWhite, reply));
  EXPECT_EQ(BoardRows(), p.Then(kWhite, reply).Rows());
  DropPeers();

  // The window as client of "::1".
  Peer& server6 = Accept(loopback6);
  EXPECT_EQ(form->Edit1->text(), "::1");
  const Move first = Expected(*form, Position::Fresh(8), kBlack);
  Deliver(server6, Init(8, kWhiteGbk));
  EXPECT_EQ(server6.received, Aigo(kBlack, first));
  EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();
}

// ---------------------------------------------------------------- hostile peers

TEST_F(Match, HostileMovesAreRefusedAndTheMatchGoesOn) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* box;   // a text the one box must hold; nullptr: no box
    const char* side;  // the side to move afterwards
  };
  const Case cases[] = {
      {"x past the board", "AIGOB  25    2", "25", "黑"},
      {"x = -1", "AIGOB  -1    2", "-1", "黑"},
      {"y = N", "AIGOW   1    6", "6", "白"},
      {"huge y", "AIGOB   1 9999", "9999", "黑"},
      {"letter X", "AIGOX   1    1", "X", "白"},
      {"letter NUL", QByteArray("AIGO\0   1    1", 14), "0x00", "白"},
      {"x not a number", "AIGOB2      3", "'2   ' is not a valid integer value.", "黑"},
      {"y not a number", "AIGOW   1 abcd", "'abcd' is not a valid integer value.", "白"},
      {"y cut short", "AIGOB   1  ", "' ' is not a valid integer value.", "黑"},
      {"letter only", "AIGOW", "'' is not a valid integer value.", "白"},
      {"tag only", "AIGO", nullptr, "白"},
      {"small letters", "aigoB   1    1", nullptr, "白"},
      {"INIT to the server", Init(8, kWhiteGbk), nullptr, "白"},
      {"shorter than a tag", "AI", nullptr, "白"},
      {"garbage", QByteArray("\x00\xff\r\n<b>AIGO</b>", 15), nullptr, "白"},
  };
  StartServer();
  Peer& peer = Connect();
  const Position start = Position::OfWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes->texts.clear();
    form->ComboBox1->setEditText("白");
    char before[kBoardBytes];
    std::memcpy(before, Board, kBoardBytes);
    Deliver(peer, c.bytes);
    if (c.box) {
      // A failed number shows the conversion error itself; the program's
      // own refusals name what they refuse.
      const QString box = QString::fromUtf8(c.box);
      ASSERT_EQ(boxes->texts.size(), 1) << boxes->texts.join('|').toStdString();
      if (box.endsWith(" is not a valid integer value."))
        EXPECT_EQ(boxes->texts[0], box);
      else
        EXPECT_TRUE(boxes->texts[0].contains(box)) << boxes->texts[0].toStdString();
    } else {
      EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();
    }
    EXPECT_EQ(peer.Since(12), "") << "a refused move is not answered";
    EXPECT_EQ(std::memcmp(before, Board, kBoardBytes), 0) << "the board changed";
    EXPECT_EQ(form->ComboBox1->currentText(), c.side);
  }
  // Still playing: a good move is answered.
  const Move m = start.FirstLegal(kBlack);
  const Move reply = Expected(*form, start.Then(kBlack, m), kWhite);
  Deliver(peer, Aigo(kBlack, m));
  EXPECT_EQ(peer.Since(12), Aigo(kWhite, reply));
}

TEST_F(Match, OfSeveralMessagesInOneReadOnlyTheFirstCounts) {
  StartServer();
  Peer& peer = Connect();
  Position p = Position::OfWindow();
  const Move m = p.FirstLegal(kBlack);
  p = p.Then(kBlack, m);
  const Move reply = Expected(*form, p, kWhite);
  QByteArray burst = Aigo(kBlack, m);
  for (int i = 0; i < 5; ++i) burst += Aigo(kBlack, {i, 0});
  Deliver(peer, burst);
  EXPECT_EQ(peer.Since(12), Aigo(kWhite, reply));
  EXPECT_EQ(BoardRows(), p.Then(kWhite, reply).Rows());
}

TEST_F(Match, MegabytesOfJunkAreIgnored) {
  StartServer();
  Peer& peer = Connect();
  // Wherever the reads cut it, no piece begins with "AIGO".
  const QByteArray pattern = Init(8, kWhiteGbk) + QByteArray("junk\0\xff", 6);
  QByteArray junk;
  while (junk.size() < 4 * 1024 * 1024) junk += pattern;
  Deliver(peer, junk);
  EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();
  EXPECT_EQ(peer.Since(12), "");
  const Position start = Position::OfWindow();
  EXPECT_EQ(start.Rows(), Position::Fresh(6).Rows());
  const Move m = start.FirstLegal(kBlack);
  Deliver(peer, Aigo(kBlack, m));
  EXPECT_EQ(peer.Since(12), Aigo(kWhite, Expected(*form, start.Then(kBlack, m), kWhite)));
}

TEST_F(Match, ManyConnectionsComeAndGo) {
  StartServer();
  for (int i = 0; i < 50; ++i) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, kPort);
    ASSERT_TRUE(WaitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    if (i % 2) {
      ASSERT_TRUE(WaitUntil([&] { return s.bytesAvailable() >= 12; }));
    }
    if (i % 3)
      s.abort();
    else
      s.disconnectFromHost();
  }
  // Every closed connection is let go.
  EXPECT_TRUE(WaitUntil([&] { return form->ServerSocket1->findChildren<QTcpSocket*>().isEmpty(); }));
  Peer& peer = Connect();
  EXPECT_EQ(peer.received, Init(6, kWhiteGbk));
  const Position start = Position::OfWindow();
  const Move m = start.FirstLegal(kBlack);
  Deliver(peer, Aigo(kBlack, m));
  EXPECT_EQ(peer.Since(12), Aigo(kWhite, Expected(*form, start.Then(kBlack, m), kWhite)));
  EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();
}

// A flood of bad moves: never more than one box at a time, and while one is
// open a good move is still answered.
TEST_F(Match, AFloodOfBadMovesOpensOneBoxAtATime) {
  boxes.reset();  // the boxes stay open here until the test closes them
  StartServer();
  Peer& peer = Connect();
  const Position start = Position::OfWindow();
  const Move m = start.FirstLegal(kBlack);
  const Move reply = Expected(*form, start.Then(kBlack, m), kWhite);

  auto openBoxes = [] {
    QList<QMessageBox*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) open << box;
    return open;
  };
  int bad = 0, mostOpen = 0;
  bool goodSent = false, answeredWithABoxOpen = false, done = false;
  QStringList texts;
  QElapsedTimer clock;
  clock.start();
  QTimer watcher;
  watcher.setInterval(2);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    const auto open = openBoxes();
    mostOpen = std::max(mostOpen, static_cast<int>(open.size()));
    const bool answered = peer.received.size() >= 26;
    if (answered && !answeredWithABoxOpen && !open.isEmpty()) answeredWithABoxOpen = true;
    if (bad < 30) {
      peer.Send("AIGOB2      3");
      ++bad;
    } else if (!goodSent && !open.isEmpty() && Settled()) {
      peer.Send(Aigo(kBlack, m));
      goodSent = true;
    } else if (answered || clock.elapsed() > 20000) {
      for (QMessageBox* box : open) {
        texts << box->text();
        box->accept();
      }
      done = open.isEmpty() && !form->TurnRunning();
    }
  });
  watcher.start();
  EXPECT_TRUE(WaitUntil([&] { return done; }, 30000));
  watcher.stop();
  EXPECT_EQ(mostOpen, 1);
  EXPECT_TRUE(goodSent);
  EXPECT_TRUE(answeredWithABoxOpen) << "the match waited for the box";
  EXPECT_EQ(peer.Since(12), Aigo(kWhite, reply));
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts[0].startsWith("'2   ' is not a valid integer value.")) << texts[0].toStdString();
}

// ---------------------------------------------------------------- turns

// Messages that come while the computer thinks (here: while its search waits
// at a pause) are handled when the turn is over, in the order they came.
TEST_F(Match, MessagesDuringAComputerTurnWaitForItInOrder) {
  StartServer();
  Peer& a = Connect();
  Peer& b = Connect();  // both told "白": both play black
  form->CheckBox2->setChecked(true);

  const Position start = Position::OfWindow();
  const Move m1 = start.FirstLegal(kBlack);
  const Move r1 = Expected(*form, start.Then(kBlack, m1), kWhite);
  const Position afterTurn = start.Then(kBlack, m1).Then(kWhite, r1);
  const Move ma = afterTurn.FirstLegal(kBlack);
  const Position p2 = afterTurn.Then(kBlack, ma);
  const Move ra = Expected(*form, p2, kWhite);
  const Move mb = p2.Then(kWhite, ra).FirstLegal(kBlack);
  const Position p3 = p2.Then(kWhite, ra).Then(kBlack, mb);
  const Move rb = Expected(*form, p3, kWhite);
  {
    // The other order would end elsewhere, so the order shows.
    const Position q = afterTurn.Then(kBlack, mb);
    const Move qb = Expected(*form, q, kWhite);
    const Position q2 = q.Then(kWhite, qb).Then(kBlack, ma);
    ASSERT_NE(q2.Then(kWhite, Expected(*form, q2, kWhite)).Rows(), p3.Then(kWhite, rb).Rows());
  }

  std::optional<std::vector<std::string>> afterFirstTurn;
  QObject::connect(form.get(), &QWidget::windowTitleChanged, form.get(), [&](const QString& t) {
    if (!afterFirstTurn && t == "黑下") afterFirstTurn = BoardRows();
  });
  bool sentDuringTurn = false;
  PauseDriver driver(*form, [&](int pause) {
    if (pause != 1) return true;
    EXPECT_TRUE(form->TurnRunning());
    a.Send(Aigo(kBlack, ma));
    EXPECT_TRUE(
        WaitUntil([&] { return Queued(a.socket.get(), SIOCOUTQ) == 0 && a.socket->bytesToWrite() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return Queued(WindowEnd(a), SIOCINQ) == 0; }));
    b.Send(Aigo(kBlack, mb));
    EXPECT_TRUE(WaitUntil([&] { return Quiet(b.socket.get()) && WindowEnd(b)->bytesAvailable() == 14; }));
    sentDuringTurn = true;
    return true;
  });
  a.Send(Aigo(kBlack, m1));
  ASSERT_TRUE(WaitUntil([&] { return a.received.size() >= 40 && b.received.size() >= 26; }, 20000))
      << a.received.size() << " " << b.received.size();
  Settle();
  EXPECT_TRUE(sentDuringTurn);
  ASSERT_TRUE(afterFirstTurn.has_value());
  EXPECT_EQ(*afterFirstTurn, afterTurn.Rows()) << "the first turn saw nothing of the later messages";
  EXPECT_EQ(a.Since(12), Aigo(kWhite, r1) + Aigo(kWhite, ra));
  EXPECT_EQ(b.Since(12), Aigo(kWhite, rb));
  EXPECT_EQ(BoardRows(), p3.Then(kWhite, rb).Rows());
  EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();
}

// A bad move and then a good one from another client, both held during a
// turn: the box for the bad one waits until the good one has been answered.
TEST_F(Match, ABoxForAHeldMoveDoesNotHoldUpTheNextTurn) {
  boxes.reset();
  StartServer();
  Peer& a = Connect();
  Peer& b = Connect();
  form->CheckBox2->setChecked(true);
  const Position start = Position::OfWindow();
  const Move m1 = start.FirstLegal(kBlack);
  const Position afterTurn =
      start.Then(kBlack, m1).Then(kWhite, Expected(*form, start.Then(kBlack, m1), kWhite));
  const Move ma = afterTurn.FirstLegal(kBlack);
  const Move ra = Expected(*form, afterTurn.Then(kBlack, ma), kWhite);

  bool sentDuringTurn = false;
  PauseDriver driver(*form, [&](int pause) {
    if (pause != 1) return true;
    b.Send("AIGOB2      3");
    EXPECT_TRUE(WaitUntil([&] { return Quiet(b.socket.get()) && WindowEnd(b)->bytesAvailable() == 13; }));
    a.Send(Aigo(kBlack, ma));
    EXPECT_TRUE(WaitUntil([&] { return Quiet(a.socket.get()) && Queued(WindowEnd(a), SIOCINQ) == 0; }));
    sentDuringTurn = true;
    return true;
  });
  QStringList texts;
  bool forced = false;
  QElapsedTimer clock;
  clock.start();
  QTimer closer;
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    const bool answered = a.received.size() >= 40;
    if (!answered && clock.elapsed() < 5000) return;
    forced = !answered;
    texts << box->text();
    box->accept();
  });
  closer.start();
  a.Send(Aigo(kBlack, m1));
  ASSERT_TRUE(WaitUntil([&] { return a.received.size() >= 40 && !texts.isEmpty(); }, 20000));
  Settle();
  EXPECT_TRUE(sentDuringTurn);
  EXPECT_FALSE(forced) << "the turn waited for the box";
  EXPECT_EQ(a.Since(26), Aigo(kWhite, ra));
  EXPECT_EQ(b.Since(12), "");
  EXPECT_EQ(texts, QStringList{"'2   ' is not a valid integer value."});
}

// The peer goes away while our computer thinks: the move is still played
// here, no reply goes out, and the window goes on working.
TEST_F(Match, APeerThatLeavesDuringOurTurnGetsNoReply) {
  for (const bool windowIsServer : {true, false}) {
    SCOPED_TRACE(windowIsServer ? "server" : "client");
    DropPeers();
    form->CheckBox2->setChecked(true);
    Peer* peer;
    Position expected;
    if (windowIsServer) {
      StartServer();
      peer = &Connect();
      const Position start = Position::OfWindow();
      const Move m = start.FirstLegal(kBlack);
      expected = start.Then(kBlack, m);
      expected = expected.Then(kWhite, Expected(*form, expected, kWhite));
      peer->Send(Aigo(kBlack, m));
    } else {
      peer = &Accept();
      expected = Position::Fresh(6);
      expected = expected.Then(kBlack, Expected(*form, expected, kBlack));
      peer->Send(Init(6, kWhiteGbk));
    }
    QPointer<QTcpSocket> end;
    int written = 0;
    bool left = false;
    PauseDriver driver(*form, [&](int pause) {
      if (pause != 1) return true;
      end = WindowEnd(*peer);
      EXPECT_TRUE(end);
      if (end)
        QObject::connect(end, &QTcpSocket::bytesWritten, [&](qint64 n) { written += static_cast<int>(n); });
      peer->socket->abort();
      left = WaitUntil([&] { return !end || end->state() != QAbstractSocket::ConnectedState; });
      return true;
    });
    ASSERT_TRUE(WaitUntil([&] { return left && !form->TurnRunning(); }, 20000));
    Settle();
    EXPECT_EQ(written, 0) << "a reply went to a peer that had left";
    EXPECT_EQ(BoardRows(), expected.Rows());
    EXPECT_TRUE(boxes->texts.isEmpty()) << boxes->texts.join('|').toStdString();
  }
  // The window still serves.
  DropPeers();
  form->CheckBox2->setChecked(false);
  StartServer();
  Peer& client = Connect();
  const Position start = Position::OfWindow();
  const Move m = start.FirstLegal(kBlack);
  Deliver(client, Aigo(kBlack, m));
  EXPECT_EQ(client.Since(12), Aigo(kWhite, Expected(*form, start.Then(kBlack, m), kWhite)));
}

}  // namespace
}  // namespace reversi::test
