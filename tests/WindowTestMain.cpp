// The window tests run on Qt's offscreen platform inside the game's own
// application object, so that key preview works as in the program.
#include <gtest/gtest.h>

#include "ui/Application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  ReversiApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(true);
  return RUN_ALL_TESTS();
}
