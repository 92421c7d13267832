// A test with a top-level layout window, made before each test and destroyed after it, so that no
// window of one test outlives it into the next.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/window.h"
#include "support/qt_app.h"

class TopWindowTest : public ::testing::Test {
 protected:
  explicit TopWindowTest(int width = 300, int height = 200) : width_(width), height_(height) {}
  void SetUp() override {
    EnsureQtApp();
    top = std::make_unique<rg_ZuJianBuJuQi>();
    ASSERT_TRUE(WinControlCreate(*top, nullptr, 0, 0, width_, height_, 1));
  }
  void TearDown() override { top.reset(); }

  std::unique_ptr<rg_ZuJianBuJuQi> top;

 private:
  int width_;
  int height_;
};
