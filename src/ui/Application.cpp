#include "ui/Application.h"

#include <QKeyEvent>
#include <QWidget>

#include "ui/Unit1.h"

ReversiApplication::ReversiApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("reversi"));
}

bool ReversiApplication::notify(QObject* receiver, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QApplication::notify(receiver, event);
  // A control that hands a key on to one of its parts delivers it again;
  // only the outermost delivery is the key the user pressed.
  if (keyDelivery_ == 0 && Form1 && receiver->isWidgetType() &&
      static_cast<QWidget*>(receiver)->window() == Form1) {
    auto* key = static_cast<QKeyEvent*>(event);
    int code = key->key();
    Form1->FormKeyDown(Form1, code, key->modifiers());
  }
  ++keyDelivery_;
  const bool handled = QApplication::notify(receiver, event);
  --keyDelivery_;
  return handled;
}
