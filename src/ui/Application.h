// The application object. It gives the main window a first look at every
// key pressed in it (key preview) before the key reaches the focused control.
#pragma once

#include <QApplication>

class ReversiApplication : public QApplication {
 public:
  ReversiApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  int keyDelivery_ = 0;  // nesting of key-press deliveries under way
};
