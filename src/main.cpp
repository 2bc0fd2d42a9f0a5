// 黑白棋: the entry point. Creates the one window and runs the event loop
// until the window is closed.
#include "ui/Application.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  ReversiApplication app(argc, argv);
  TForm1 form;
  form.show();
  return app.exec();
}
