#include "ui/Application.h"

#include <QAbstractEventDispatcher>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "ui/Unit1.h"

namespace {

// The widget a top-level window object stands for, if any.
QWidget* WidgetOfWindow(const QWindow* window) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == window) return w;
  return nullptr;
}

// True when a key sent to this widget was pressed in the main window: in
// one of its controls, or in a drop-down list that one of them opened. A
// message box is a window of its own and does not count.
bool InMainWindow(const QWidget* widget) {
  if (!Form1) return false;
  const QWidget* top = widget->window();
  if (top == Form1) return true;
  if (top->windowType() != Qt::Popup) return false;
  for (const QWidget* w = top->parentWidget(); w; w = w->parentWidget())
    if (w == Form1) return true;
  return false;
}

}  // namespace

ReversiApplication::ReversiApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("reversi"));
  // Every text of the game is Chinese, whatever the user's locale.
  qtTranslationLoaded_ =
      qtTranslation_.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (qtTranslationLoaded_) installTranslator(&qtTranslation_);
}

bool ReversiApplication::notify(QObject* receiver, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QApplication::notify(receiver, event);
  // Under a window system a key goes first to the top-level window object,
  // which hands it on to the focused control, and a control may hand it on
  // to one of its parts again: only the outermost delivery is the key the
  // user pressed. A key sent straight to a control has no outer delivery.
  if (keyDelivery_ == 0) {
    const QWidget* target = nullptr;
    if (receiver->isWidgetType())
      target = static_cast<QWidget*>(receiver);
    else if (receiver->isWindowType())
      target = WidgetOfWindow(static_cast<QWindow*>(receiver));
    if (target && InMainWindow(target)) {
      auto* key = static_cast<QKeyEvent*>(event);
      int code = key->key();
      Form1->FormKeyDown(Form1, code, key->modifiers());
    }
  }
  ++keyDelivery_;
  const bool handled = QApplication::notify(receiver, event);
  --keyDelivery_;
  return handled;
}

void LetPendingEventsRun() {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForEvents(const std::function<bool()>& done) {
  LetPendingEventsRun();
  if (done()) return;
  // Comes back when the interval is up if nothing else does.
  QTimer interval;
  interval.setSingleShot(true);
  interval.start(kWakeInterval);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
