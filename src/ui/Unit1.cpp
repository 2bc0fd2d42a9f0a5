#include "ui/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtMath>
#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/kernel/KernelChoice.h"
#include "engine/threads/Workers.h"
#include "ui/Application.h"

using namespace reversi;

char Board[kBoardBytes];
int32_t BoardSize;
int32_t CellCount;
Direction Directions[8];
int32_t CellScore[kBoardBytes];
int64_t BoardsThought;
uint8_t ContinueFlag;
TForm1* Form1;

int32_t StoneMargin() { return reversi::StoneMargin(Board, BoardSize); }

QPoint WindowPlacement(const QRect& area, const QSize& frame) {
  const int x = area.x() + (area.width() - frame.width()) / 2;
  const int y = area.y() + (area.height() - frame.height()) / 2;
  return {std::max(x, area.x()), std::max(y, area.y())};
}

namespace {

const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlackColour(0, 0, 0);
const QColor kWhiteColour(255, 255, 255);

// The window's font: a 12-pixel Ming face.
QFont FormFont() {
  QFont font;
  font.setFamilies({QStringLiteral("細明體"), QStringLiteral("PMingLiU"), QStringLiteral("MingLiU"),
                    QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing CN")});
  font.setPixelSize(12);
  return font;
}

// The numbers the searches print over the board: bold, 14 points
// (19 pixels at 96 dots per inch).
QFont OverlayFont() {
  QFont font = FormFont();
  font.setBold(true);
  font.setPixelSize(19);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// The items of 走方's list are 15 pixels high, as the window was laid out
// with; the style would make them as high as the 12-pixel font and clip the
// bottoms of 黑 and 白.
class ListItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kItemHeight = 15;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), kItemHeight));
    return size;
  }
};

}  // namespace

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& TImage::Picture() {
  // Made at the control's size on the first drawing and kept afterwards.
  if (picture_.isNull()) {
    const qreal ratio = devicePixelRatioF();
    picture_ = QImage(qCeil(width() * ratio), qCeil(height() * ratio), QImage::Format_RGB32);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::white);
  }
  return picture_;
}

void TImage::MakePicture(qreal ratio) {
  picture_ = QImage(qCeil(width() * ratio), qCeil(height() * ratio), QImage::Format_RGB32);
  picture_.setDevicePixelRatio(ratio);
  picture_.fill(Qt::white);
  emit PictureRemade();
}

void TImage::paintEvent(QPaintEvent*) {
  // Moved to a screen of another density: the picture is drawn again at it.
  if (!picture_.isNull() && picture_.devicePixelRatio() != devicePixelRatioF())
    MakePicture(devicePixelRatioF());
  QPainter painter(this);
  if (picture_.isNull())
    painter.fillRect(rect(), palette().window());
  else
    painter.drawImage(QPointF(0, 0), picture_);
}

void TImage::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

// ---------------------------------------------------------------- TForm1

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  Form1 = this;
  setWindowTitle(QStringLiteral("黑白棋"));
  setFont(FormFont());
  // The stored form is 747 x 574 outside; its frame leaves this client area.
  resize(731, 535);
  CreateControls();
  FormCreate(this);
}

TForm1::~TForm1() {
  closing_ = true;
  if (Form1 == this) Form1 = nullptr;
}

namespace {

// The controls that carry a text, where the window was laid out with them:
// left, top, width and height in window pixels.
struct LabelPlace {
  QLabel* TForm1::*label;
  const char* text;
  QRect place;
};
const LabelPlace kLabelPlaces[] = {
    {&TForm1::Label1, "游戏格数", {530, 10, 48, 15}},
    {&TForm1::Label2, "走方", {530, 90, 24, 15}},
    {&TForm1::Label3, "思考层数", {530, 140, 48, 15}},
    {&TForm1::Label4, "对方主机IP", {530, 420, 59, 15}},
    {&TForm1::Label5, "评估", {664, 216, 24, 15}},
    {&TForm1::Label6, "思考时间=", {536, 296, 55, 15}},
    {&TForm1::Label7, "思考盘数=", {536, 312, 55, 15}},
    {&TForm1::Label8, "reversi.example.org", {536, 512, 172, 14}},
};

struct ButtonPlace {
  QPushButton* TForm1::*button;
  const char* text;
  QRect place;
};
const ButtonPlace kButtonPlaces[] = {
    {&TForm1::SpeedButton1, "继续", {648, 264, 57, 22}},
    {&TForm1::BitBtn1, "产生空白盘面", {530, 50, 151, 31}},
    {&TForm1::BitBtn2, "让电脑下子", {530, 170, 161, 31}},
    {&TForm1::BitBtn3, "PASS", {530, 328, 161, 31}},
    {&TForm1::BitBtn4, "电脑对战(Server)", {530, 370, 161, 31}},
    {&TForm1::BitBtn5, "电脑对战(Client)", {530, 470, 161, 31}},
};

struct CheckPlace {
  QCheckBox* TForm1::*check;
  const char* text;
  QRect place;
  bool on;
};
const CheckPlace kCheckPlaces[] = {
    {&TForm1::CheckBox1, "追踪电脑思考过程", {530, 210, 121, 21}, false},
    {&TForm1::CheckBox2, "显示走法评分", {634, 234, 95, 21}, false},
    {&TForm1::CheckBox3, "显示各点评分", {530, 234, 95, 21}, false},
    {&TForm1::CheckBox4, "ABCut", {528, 264, 97, 17}, true},
};

struct SpinPlace {
  QSpinBox* TForm1::*spin;
  QRect place;
  int min;
  int max;
  int value;
};
const SpinPlace kSpinPlaces[] = {
    {&TForm1::SpinEdit1, {600, 10, 81, 24}, kMinSize, kMaxSize, 6},
    {&TForm1::SpinEdit2, {600, 140, 81, 24}, 0, 20, 6},
};

}  // namespace

void TForm1::CreateControls() {
  Image1 = new TImage(this);
  Image1->setGeometry(10, 10, 500, 500);
  CreateTextControls();
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(true);
  ComboBox1->addItems({kBlackText, kWhiteText});
  ComboBox1->setItemDelegate(new ListItemDelegate(ComboBox1));
  ComboBox1->setGeometry(600, 90, 81, 23);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setEditText(kBlackText);
  Edit1 = new QLineEdit(QStringLiteral("127.0.0.1"), this);
  Edit1->setGeometry(530, 440, 161, 23);
  ClientSocket1 = new QTcpSocket(this);
  ServerSocket1 = new QTcpServer(this);

  // Tab order of the thirteen controls that take the focus.
  QWidget* order[] = {SpinEdit1, BitBtn1, ComboBox1, BitBtn2,   CheckBox1, BitBtn3,  SpinEdit2,
                      BitBtn4,   BitBtn5, Edit1,     CheckBox2, CheckBox3, CheckBox4};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  ConnectControls();
  CreateMatchQueue();
}

void TForm1::CreateTextControls() {
  for (const LabelPlace& c : kLabelPlaces) {
    auto* l = new QLabel(QString::fromUtf8(c.text), this);
    l->setFocusPolicy(Qt::NoFocus);
    // Labels size themselves to their text; the stored sizes are those of
    // their texts at start, which a font that runs a pixel wider must not clip.
    QRect place = c.place;
    place.setWidth(std::max(place.width(), l->sizeHint().width()));
    l->setGeometry(place);
    this->*c.label = l;
  }
  QFont bookman;
  bookman.setFamilies(
      {QStringLiteral("Bookman Old Style"), QStringLiteral("URW Bookman"), QStringLiteral("serif")});
  bookman.setPixelSize(12);
  bookman.setBold(true);
  Label8->setFont(bookman);

  for (const ButtonPlace& c : kButtonPlaces) {
    auto* b = new QPushButton(QString::fromUtf8(c.text), this);
    b->setGeometry(c.place);
    b->setAutoDefault(false);
    this->*c.button = b;
  }
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  SpeedButton1->hide();

  for (const CheckPlace& c : kCheckPlaces) {
    auto* box = new QCheckBox(QString::fromUtf8(c.text), this);
    box->setGeometry(c.place);
    box->setChecked(c.on);
    this->*c.check = box;
  }
  for (const SpinPlace& c : kSpinPlaces) {
    auto* spin = new QSpinBox(this);
    spin->setGeometry(c.place);
    spin->setRange(c.min, c.max);
    spin->setValue(c.value);
    this->*c.spin = spin;
  }
}

void TForm1::ConnectControls() {
  // The searches read these settings at every use; keep them current.
  settings_.progressDepth = SpinEdit2->value();
  connect(SpinEdit2, &QSpinBox::valueChanged, this, [this](int v) { settings_.progressDepth = v; });
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { settings_.trace = on; });
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { settings_.moveScores = on; });
  connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) { settings_.cellScores = on; });

  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(BitBtn1); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(BitBtn2); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(BitBtn3); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(BitBtn4); });
  connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(BitBtn5); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(SpeedButton1); });
  connect(Image1, &TImage::PictureRemade, this, &TForm1::RepaintPicture);
  connect(Image1, &TImage::MouseDown, this,
          [this](Qt::MouseButton pressed, Qt::KeyboardModifiers shift, int x, int y) {
            Image1MouseDown(Image1, pressed, shift, x, y);
          });
}

void TForm1::CreateMatchQueue() {
  connect(ServerSocket1, &QTcpServer::newConnection, this, &TForm1::ServerNewConnection);
  connect(ClientSocket1, &QTcpSocket::connected, this, [this] { ClientSocket1Connect(ClientSocket1); });
  MatchQueue::Hooks hooks;
  hooks.busy = [this] { return TurnRunning(); };
  hooks.closing = [this] { return closing_; };
  hooks.read = [this](QTcpSocket* socket, bool fromServer) {
    if (fromServer)
      ServerSocket1ClientRead(socket);
    else
      ClientSocket1Read(socket);
  };
  hooks.tell = [this](const QString& text) { ShowMessage(text); };
  hooks.connections = [this] {
    std::vector<std::pair<QTcpSocket*, bool>> all{{ClientSocket1, false}};
    for (QTcpSocket* client : ServerSocket1->findChildren<QTcpSocket*>()) all.push_back({client, true});
    return all;
  };
  match_ = new MatchQueue(this, std::move(hooks));
  connect(ClientSocket1, &QTcpSocket::readyRead, this, [this] { match_->ReadyRead(ClientSocket1, false); });
  connect(ClientSocket1, &QTcpSocket::errorOccurred, this, [this] { SocketError(ClientSocket1); });
}

void TForm1::FormCreate(QObject*) {
  // Qt paints every widget through an off-screen buffer already; make sure
  // nothing paints straight onto the screen, also during traced searches.
  setAttribute(Qt::WA_PaintOnScreen, false);
  Image1->setAttribute(Qt::WA_PaintOnScreen, false);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // Centred on the screen when first shown, and reachable on a small one.
  if (QScreen* s = screen()) move(WindowPlacement(s->availableGeometry(), frameGeometry().size()));
  FormShow(this);
}

void TForm1::FormShow(QObject*) { NewGame(); }

void TForm1::closeEvent(QCloseEvent* event) {
  // Whatever runs (a search, a pause, the flash) unwinds once it sees this;
  // the application's loop then ends.
  closing_ = true;
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
  event->accept();
}

void TForm1::FormKeyDown(QObject*, int&, Qt::KeyboardModifiers) { ContinueFlag = 1; }

void TForm1::SpeedButton1Click(QObject*) { ContinueFlag = 1; }

void TForm1::BitBtn1Click(QObject*) {
  if (TurnRunning()) return;
  NewGame();
}

// ---------------------------------------------------------------- side and status

char TForm1::SideToMove() const { return ComboBox1->currentText() == kWhiteText ? kWhite : kBlack; }

void TForm1::ToggleSide() {
  ComboBox1->setEditText(ComboBox1->currentText() == kWhiteText ? kBlackText : kWhiteText);
}

void TForm1::SetLabel(QLabel* label, const QString& text) {
  // Labels size themselves to their text.
  label->setText(text);
  label->resize(label->sizeHint().width(), label->height());
}

void TForm1::UpdateLabel7() {
  if (BoardsThought == shownThought_) return;
  shownThought_ = BoardsThought;
  SetLabel(Label7, QStringLiteral("思考盘数=") + QString::number(BoardsThought));
}

void TForm1::LetEventsRun() {
  UpdateLabel7();
  LetPendingEventsRun();
}

void TForm1::ShowOutcome(char result) {
  if (result == kBlack)
    setWindowTitle(QStringLiteral("黑胜") + QString::number(StoneMargin()));
  else if (result == kWhite)
    setWindowTitle(QStringLiteral("白胜") + QString::number(StoneMargin()));
  else
    setWindowTitle(QStringLiteral("平手"));
}

void TForm1::ShowMessage(const QString& text) {
  if (messageOpen_) {
    // One box at a time: what comes meanwhile is gathered for the next one.
    if (pendingCount_++ == 0) pendingFirst_ = text;
    return;
  }
  messageOpen_ = true;
  QString shown = text;
  while (!closing_) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("黑白棋"), shown, QMessageBox::Ok, this);
    // A command the text names can be copied from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
    if (pendingCount_ == 0 || closing_) break;
    shown = pendingFirst_;
    if (pendingCount_ > 1) shown += QStringLiteral("\n（另有 %1 条消息）").arg(pendingCount_ - 1);
    pendingCount_ = 0;
  }
  pendingCount_ = 0;
  messageOpen_ = false;
}

// ---------------------------------------------------------------- rules on the module state

void TForm1::NewGame() {
  CellCount = SpinEdit1->value() * SpinEdit1->value();
  BoardSize = SpinEdit1->value();
  DrawGrid();
  SetUpBoard(Board, BoardSize);
  DrawBoard();
  ComboBox1->setEditText(kBlackText);
  std::memcpy(Directions, kDirections, sizeof Directions);
}

bool TForm1::CanPlace(char colour, int32_t x, int32_t y) {
  return reversi::CanPlace(Board, BoardSize, colour, x, y);
}

void TForm1::PlaceStone(char colour, int32_t x, int32_t y) {
  reversi::PlaceStone(Board, BoardSize, colour, x, y);
}

char TForm1::GameResult() { return reversi::GameResult(Board, BoardSize); }

int32_t TForm1::Evaluate() { return reversi::Evaluate(Board, BoardSize, CellCount, CellScore); }

// ---------------------------------------------------------------- drawing

// The picture follows the pixel rules the board was designed with: a line
// covers its start point and stops one pixel short of its end, rectangles and
// ellipse boxes exclude their right and bottom edges, and the 3-pixel frame
// pen is centred on the outermost pixels. Lines and the frame are axis
// aligned, so they are drawn as filled pixel rectangles. At a device pixel
// ratio of 1 nothing is antialiased; on a high-density screen the same
// shapes are drawn at the finer pixels, the stones and numbers smoothed.
void TForm1::DrawGrid() {
  shownSize_ = BoardSize;
  shownStones_ = false;
  shownTexts_.clear();
  PaintGrid(Image1->Picture());
}

void TForm1::DrawBoard() {
  DrawGrid();
  std::memcpy(shownCells_, Board, kBoardBytes);
  shownStones_ = true;
  PaintStones(Image1->Picture());
  Image1->update();
  LetEventsRun();
}

void TForm1::DrawOverlayText(int x, int y, const QString& text) {
  shownTexts_.append({x, y, text});
  PaintOverlay(Image1->Picture(), x, y, text);
}

// The picture was made anew at another device pixel ratio: the same board
// and numbers again, without letting events run.
void TForm1::RepaintPicture() {
  if (shownSize_ < kMinSize) return;  // nothing drawn yet
  QImage& picture = Image1->Picture();
  PaintGrid(picture);
  if (shownStones_) PaintStones(picture);
  for (const OverlayText& t : shownTexts_) PaintOverlay(picture, t.x, t.y, t.text);
  Image1->update();
}

void TForm1::PaintGrid(QImage& picture) const {
  const int n = shownSize_;
  const int w = Image1->Width() / n;
  // Drawn in the picture's own pixels. Each line starts at the device pixel
  // nearest to its place and every line is as many device pixels wide as
  // one window pixel rounds to, so that at a ratio such as 1.5 the lines do
  // not come out 1 and 2 pixels wide in turn. At a whole ratio this is the
  // window-pixel drawing enlarged.
  const qreal ratio = picture.devicePixelRatio();
  auto device = [ratio](int v) { return qRound(v * ratio); };
  const int line = std::max(1, device(1));
  const int frame = std::max(2, device(2));
  picture.setDevicePixelRatio(1.0);
  {
    QPainter p(&picture);
    const int pw = picture.width(), ph = picture.height();
    p.fillRect(QRect(0, 0, pw, ph), kYellow);
    for (int i = 0; i <= n; ++i) {
      p.fillRect(QRect(device(i * w), 0, line, device(w * n)), kBlackColour);  // (i*w, 0) to (i*w, w*n)
      p.fillRect(QRect(0, device(i * w), device(w * n), line), kBlackColour);  // (0, i*w) to (w*n, i*w)
    }
    // The frame (0,0)-(0,H-1)-(W-1,H-1)-(W-1,0)-(0,0) with a 3-pixel pen: one
    // pixel each side of the path, the outer one off the picture.
    p.fillRect(QRect(0, 0, frame, ph), kBlue);
    p.fillRect(QRect(pw - frame, 0, frame, ph), kBlue);
    p.fillRect(QRect(0, 0, pw, frame), kBlue);
    p.fillRect(QRect(0, ph - frame, pw, frame), kBlue);
  }
  picture.setDevicePixelRatio(ratio);
}

void TForm1::PaintStones(QImage& picture) const {
  const int n = shownSize_;
  const int w = Image1->Width() / n;
  const bool fine = picture.devicePixelRatio() != 1.0;
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, fine);
  // At ratio 1 a cosmetic pen: one pixel whatever the painter's state. On
  // finer pixels a pen one window pixel wide, its outer edge on the box.
  p.setPen(fine ? QPen(kBlackColour, 1.0) : QPen(kBlackColour, 0));
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      const char c = shownCells_[CellIndex(x, y)];
      if (c == kEmpty) continue;
      p.setBrush(c == kWhite ? kWhiteColour : kBlackColour);
      const int x1 = x * w + 2, y1 = y * w + 2;
      const int x2 = (x + 1) * w - 2, y2 = (y + 1) * w - 2;
      if (fine)
        p.drawEllipse(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1));
      else
        p.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));  // the outline covers width + 1 pixels
    }
  }
}

void TForm1::PaintOverlay(QImage& picture, int x, int y, const QString& text) const {
  QPainter p(&picture);
  QFont font = OverlayFont();
  if (picture.devicePixelRatio() != 1.0) font.setStyleStrategy(QFont::PreferAntialias);
  p.setFont(font);
  const QFontMetrics metrics(font);
  p.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), kBlue);
  p.setPen(kYellow);
  p.drawText(x, y + metrics.ascent(), text);
}

// ---------------------------------------------------------------- the pause

void TForm1::WaitForContinue() {
  SpeedButton1->show();
  ContinueFlag = 0;
  // Waits for events instead of polling: the window stays fully working and
  // the processor all but idle until a key, a click or a close arrives.
  while (!ContinueFlag && !closing_) {
    UpdateLabel7();
    WaitForEvents([this] { return ContinueFlag || closing_; });
  }
  if (!closing_) SpeedButton1->hide();
}

// ---------------------------------------------------------------- searches

int32_t TForm1::RunSearch(const std::function<int32_t(SearchContext&)>& search) {
  // A search started inside another shares its pacer, so the interval holds.
  Pacer pacer(this);
  Pacer* outer = pacer_;
  if (!outer) pacer_ = &pacer;
  SearchContext ctx(Board, BoardSize, CellCount, CellScore, &BoardsThought, &settings_);
  ctx.host = this;
  ctx.kernel = FastKernelFor(BoardSize);
  ctx.pacer = pacer_;
  ctx.threads = DefaultThreads();
  const int32_t v = search(ctx);
  pacer_ = outer;
  UpdateLabel7();
  return v;
}

int32_t TForm1::FullSearch(int32_t depth, char colour, int32_t& bestX, int32_t& bestY) {
  return RunSearch([&](SearchContext& ctx) { return reversi::FullSearch(ctx, depth, colour, bestX, bestY); });
}

int32_t TForm1::CutSearch(int32_t depth, char colour, int32_t& bestX, int32_t& bestY, int32_t cutBound,
                          int32_t childBound) {
  return RunSearch([&](SearchContext& ctx) {
    return reversi::CutSearch(ctx, depth, colour, bestX, bestY, cutBound, childBound);
  });
}

void TForm1::Progress(int32_t counter, int32_t cellCount) {
  setWindowTitle(QStringLiteral("电脑思考 ") + QString::fromStdString(ProgressPercent(counter, cellCount)) +
                 QStringLiteral("%"));
  LetEventsRun();
}

void TForm1::TraceDraw() { DrawBoard(); }

void TForm1::ShowCells(int32_t value, const int32_t* cellScore) {
  DrawBoard();
  if (closing_) return;
  const int n = BoardSize;
  const int w = Image1->Width() / n;
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) {
      const int32_t s = cellScore[CellIndex(x, y)];
      if (s != 0) DrawOverlayText(x * w + w / 2, y * w + w / 2, QString::number(s));
    }
  DrawOverlayText(0, 0, QStringLiteral("Score = ") + QString::number(value));
  Image1->update();
}

void TForm1::ShowMoveScores(const MoveScoreMark* marks, int32_t count) {
  DrawBoard();
  if (closing_) return;
  const int w = Image1->Width() / BoardSize;
  for (int32_t i = 0; i < count; ++i) {
    const MoveScoreMark& m = marks[i];
    DrawOverlayText(m.x * w + w / 2, m.y * w + w / 2,
                    m.cut ? QStringLiteral("CUT") : QString::number(m.value));
  }
  Image1->update();
}

void TForm1::Pause() { WaitForContinue(); }

void TForm1::Pump() { LetEventsRun(); }

// ---------------------------------------------------------------- turns

QList<QPushButton*> TForm1::TurnButtons() const { return {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5}; }

void TForm1::BeginTurn() {
  if (turnDepth_++ > 0) return;
  // While the computer thinks, nothing that changes the board may act. A
  // disabled button would hand the keyboard focus on to the next control,
  // such as 走方 or the host edit, and keys typed meanwhile would land
  // there; the window itself keeps the focus instead until the turn ends.
  focusBeforeTurn_ = focusWidget();
  const QList<QPushButton*> buttons = TurnButtons();
  if (buttons.contains(qobject_cast<QPushButton*>(focusBeforeTurn_.data()))) setFocus(Qt::OtherFocusReason);
  for (QPushButton* b : buttons) b->setEnabled(false);
  Image1->setCursor(Qt::BusyCursor);
}

void TForm1::EndTurn() {
  if (--turnDepth_ > 0) return;
  if (closing_) return;
  for (QPushButton* b : TurnButtons()) b->setEnabled(true);
  // The focus goes back where it was, unless the user has moved it.
  if (focusBeforeTurn_ && focusWidget() == this && focusBeforeTurn_->isEnabled())
    focusBeforeTurn_->setFocus(Qt::OtherFocusReason);
  focusBeforeTurn_ = nullptr;
  Image1->unsetCursor();
  // Match messages that came meanwhile are served now, in order.
  if (match_->Waiting()) match_->ServeLater();
}

void TForm1::Sleep(int ms) {
  if (!closing_) QThread::msleep(ms);
}

void TForm1::Image1MouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  if (TurnRunning() || closing_) return;
  const int x = X / (Image1->Width() / BoardSize);
  const int y = Y / (Image1->Height() / BoardSize);
  const char side = SideToMove();
  if (!CanPlace(side, x, y)) {
    ShowMessage(QStringLiteral("无法下这里"));
    return;
  }
  TurnScope turn(this);
  PlaceStone(side, x, y);
  ToggleSide();
  DrawBoard();
  if (closing_) return;
  const char r = GameResult();
  if (r != kGameOn) {
    ShowOutcome(r);
  } else {
    int32_t mx, my;
    ComputerMove(mx, my);
  }
}

void TForm1::ComputerMove(int32_t& MoveX, int32_t& MoveY) {
  MoveX = -1;
  MoveY = -1;
  TurnScope turn(this);
  const char side = SideToMove();
  char r = GameResult();
  if (r != kGameOn) {
    ShowOutcome(r);
    return;
  }
  BoardsThought = 0;
  shownThought_ = 0;
  QElapsedTimer clock;  // monotonic
  clock.start();
  int32_t bestX = -1, bestY = -1, v;
  const int32_t depth = SpinEdit2->value();
  if (CheckBox4->isChecked()) {
    const int32_t bound = TopCutBound(side);
    v = CutSearch(depth, side, bestX, bestY, bound, -bound);
  } else {
    v = FullSearch(depth, side, bestX, bestY);
  }
  const double seconds = clock.nsecsElapsed() / 1e9;
  if (closing_) return;
  SetLabel(Label6, QStringLiteral("思考时间=") + QString::asprintf("%.2f", seconds));
  if (bestX != -1) {
    SetLabel(Label5, QStringLiteral("评估:") + QString::number(v));
    char copy[kBoardBytes];
    std::memcpy(copy, Board, kBoardBytes);
    for (int flash = 0; flash < 2 && !closing_; ++flash) {
      std::memcpy(Board, copy, kBoardBytes);
      DrawBoard();
      Sleep(100);
      PlaceStone(side, bestX, bestY);
      MoveX = bestX;
      MoveY = bestY;
      LetEventsRun();
      DrawBoard();
      Sleep(100);
    }
    if (closing_) return;
    r = GameResult();
    if (r != kGameOn) ShowOutcome(r);
  }
  ToggleSide();
  if (r == kGameOn) setWindowTitle(ComboBox1->currentText() + QStringLiteral("下"));
}

void TForm1::BitBtn2Click(QObject*) {
  if (TurnRunning()) return;
  int32_t x, y;
  ComputerMove(x, y);
}

void TForm1::BitBtn3Click(QObject*) {
  if (TurnRunning()) return;
  ToggleSide();
  int32_t x, y;
  ComputerMove(x, y);
}
