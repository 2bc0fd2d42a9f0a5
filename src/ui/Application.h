// The application object. It gives the main window a first look at every
// key pressed in it (key preview) before the key reaches the focused control,
// and loads Qt's own Chinese texts so that the platform's messages and
// buttons read like the rest of the window.
#pragma once

#include <QApplication>
#include <QTranslator>

class ReversiApplication : public QApplication {
 public:
  ReversiApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // True when Qt's Chinese translation was found and installed.
  bool QtTranslationLoaded() const { return qtTranslationLoaded_; }

 private:
  int keyDelivery_ = 0;  // nesting of key-press deliveries under way
  QTranslator qtTranslation_;
  bool qtTranslationLoaded_ = false;
};
