// The game's one window, TForm1, with the game's module-level state.
//
// The window owns every control; the game itself lives in the module-level
// data below, which the plain C++ rules and engine are fed from. Every action
// is an event handler of TForm1 on the one user-interface thread.
#pragma once

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "engine/Engine.h"
#include "rules/Rules.h"
#include "ui/MatchQueue.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTcpServer;
class QTcpSocket;
class TForm1;

// ---- Module-level game state (zero when the program starts) ----
extern char Board[reversi::kBoardBytes];
extern int32_t BoardSize;
extern int32_t CellCount;
extern reversi::Direction Directions[8];
extern int32_t CellScore[reversi::kBoardBytes];
// Leaves evaluated in the current computer move. 64 bits: a deep search on a
// large board counts past what 32 bits hold.
extern int64_t BoardsThought;
extern uint8_t ContinueFlag;
extern TForm1* Form1;

// The texts of the side to move in ComboBox1: white is "白" exactly, any
// other text black.
inline const QString kWhiteText = QStringLiteral("白");
inline const QString kBlackText = QStringLiteral("黑");

// |black - white| over the playing area.
int32_t StoneMargin();

// Where a window of this outer size starts on a screen whose free area is
// given: centred, but never with its top-left corner outside the area, so
// that a window larger than the screen can still be reached.
QPoint WindowPlacement(const QRect& area, const QSize& frame);

// The picture control: keeps a bitmap of its own size and reports presses.
// The bitmap has the screen's device pixel ratio: its coordinates are those
// of the control, and on a high-density screen each holds ratio x ratio
// device pixels.
class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent);
  QImage& Picture();
  int Width() const { return width(); }
  int Height() const { return height(); }
  // Makes the bitmap anew at this ratio and asks for its contents again
  // (PictureRemade). Painting does it when the control's screen changes.
  void MakePicture(qreal ratio);

 signals:
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void PictureRemade();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
};

class TForm1 : public QWidget, private reversi::SearchHost {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, in the order the window declares them.
  TImage* Image1;
  QSpinBox* SpinEdit1;
  QPushButton* BitBtn1;
  QLabel* Label1;
  QLabel* Label2;
  QComboBox* ComboBox1;
  QPushButton* BitBtn2;
  QCheckBox* CheckBox1;
  QPushButton* BitBtn3;
  QLabel* Label3;
  QSpinBox* SpinEdit2;
  QPushButton* BitBtn4;
  QPushButton* BitBtn5;
  QLabel* Label4;
  QLineEdit* Edit1;
  QTcpSocket* ClientSocket1;
  QTcpServer* ServerSocket1;
  QLabel* Label5;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QLabel* Label6;
  QLabel* Label7;
  QPushButton* SpeedButton1;
  QLabel* Label8;

  // Game operations.
  void NewGame();
  void DrawGrid();
  void DrawBoard();
  bool CanPlace(char colour, int32_t x, int32_t y);
  void PlaceStone(char colour, int32_t x, int32_t y);
  char GameResult();
  int32_t Evaluate();
  int32_t FullSearch(int32_t depth, char colour, int32_t& bestX, int32_t& bestY);
  int32_t CutSearch(int32_t depth, char colour, int32_t& bestX, int32_t& bestY, int32_t cutBound,
                    int32_t childBound);
  void ComputerMove(int32_t& MoveX, int32_t& MoveY);
  void WaitForContinue();

  // The side to move, kept as the text of ComboBox1.
  char SideToMove() const;
  void ToggleSide();

  // Event handlers.
  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
  void BitBtn1Click(QObject* Sender);
  void SpeedButton1Click(QObject* Sender);
  void Image1MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void BitBtn2Click(QObject* Sender);
  void BitBtn3Click(QObject* Sender);
  void BitBtn4Click(QObject* Sender);
  void BitBtn5Click(QObject* Sender);
  void ClientSocket1Connect(QTcpSocket* Socket);
  void ClientSocket1Read(QTcpSocket* Socket);
  void ServerSocket1ClientConnect(QTcpSocket* Socket);
  void ServerSocket1ClientRead(QTcpSocket* Socket);

  // True once the window is closing: searches, pauses and flashes unwind.
  bool Closing() const { return closing_; }
  // True while a computer turn or a move that leads to one is running.
  bool TurnRunning() const { return turnDepth_ > 0; }
  // Settings as the searches read them, kept current from the controls.
  const reversi::SearchSettings& Settings() const { return settings_; }

  // Shows a modal message box with the text, one at a time: errors that
  // come while one is open are gathered into the next.
  void ShowMessage(const QString& text);
  // What the server button shows when port 1000 cannot be opened: the
  // system's reason and, where the right to open it is missing, how to get it.
  void ServerError(QAbstractSocket::SocketError error, const QString& what);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // SearchHost: what the searches show and where they let events run.
  void Progress(int32_t counter, int32_t cellCount) override;
  void TraceDraw() override;
  void ShowCells(int32_t value, const int32_t* cellScore) override;
  void ShowMoveScores(const reversi::MoveScoreMark* marks, int32_t count) override;
  void Pause() override;
  void Pump() override;
  bool Stopped() override { return closing_; }

  // The controls where the window was laid out with them, their tab
  // order, and what each does.
  void CreateControls();
  void CreateTextControls();
  void ConnectControls();
  void CreateMatchQueue();
  void LetEventsRun();
  void UpdateLabel7();
  void SetLabel(QLabel* label, const QString& text);
  void ShowOutcome(char result);
  void DrawOverlayText(int x, int y, const QString& text);
  void PaintGrid(QImage& picture) const;
  void PaintStones(QImage& picture) const;
  void PaintOverlay(QImage& picture, int x, int y, const QString& text) const;
  void RepaintPicture();
  QList<QPushButton*> TurnButtons() const;
  int32_t RunSearch(const std::function<int32_t(reversi::SearchContext&)>& search);
  void Sleep(int ms);
  void BeginTurn();
  void EndTurn();

  // Match plumbing (held messages and connections).
  void ServerNewConnection();
  void MoveReply(QTcpSocket* socket, const QByteArray& text);
  void AnswerWithComputerMove(const QPointer<QTcpSocket>& socket);
  void SocketError(QTcpSocket* socket);

  friend class TurnScope;

  // What the picture shows since the last DrawGrid, so that it can be drawn
  // again at another device pixel ratio: the grid's size, the stones as
  // DrawBoard drew them, and the numbers written over them.
  struct OverlayText {
    int x, y;
    QString text;
  };
  int32_t shownSize_ = 0;
  bool shownStones_ = false;
  char shownCells_[reversi::kBoardBytes] = {};
  QList<OverlayText> shownTexts_;

  // The control that had the keyboard focus when the turn began.
  QPointer<QWidget> focusBeforeTurn_;

  reversi::SearchSettings settings_;
  reversi::Pacer* pacer_ = nullptr;
  int64_t shownThought_ = 0;  // the count Label7 shows
  bool closing_ = false;
  bool shown_ = false;
  int turnDepth_ = 0;
  bool messageOpen_ = false;
  QString pendingFirst_;         // the first message that waits for the box
  int64_t pendingCount_ = 0;     // how many wait
  bool startingServer_ = false;  // connections wait until the server is set up
  // Match reads and texts for the user that wait while a turn runs.
  MatchQueue* match_ = nullptr;
};

// Runs a turn with the board-changing controls held off.
class TurnScope {
 public:
  explicit TurnScope(TForm1* form) : form_(form) { form_->BeginTurn(); }
  ~TurnScope() { form_->EndTurn(); }
  TurnScope(const TurnScope&) = delete;
  TurnScope& operator=(const TurnScope&) = delete;

 private:
  TForm1* form_;
};
