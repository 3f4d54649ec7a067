#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// The window tests run without a display, and every test shares one
// application object.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  // Death tests run in a fresh process of this program, not a fork of it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
