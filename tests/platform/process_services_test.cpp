// Process-wide services of the platform: SIGTERM and SIGINT handled on the UI thread, and Qt's own
// texts in Chinese.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <csignal>
#include <vector>

#include "platform/qt_translations.h"
#include "platform/termination_signals.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"

namespace {

TEST(TerminationSignalWatch, SignalsReachTheUiThreadAndFormerHandlingComesBack) {
  EnsureQtApp();
  struct sigaction before = {};
  sigaction(SIGTERM, nullptr, &before);
  std::vector<int> received;
  {
    TerminationSignalWatch watch([&](int signal) { received.push_back(signal); });
    ASSERT_TRUE(watch.active());
    raise(SIGTERM);
    raise(SIGINT);
    EXPECT_TRUE(received.empty());  // nothing runs inside the handler
    EXPECT_TRUE(PumpUntil([&] { return received.size() == 2; }, 5000));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
    // A second watch at the same time installs nothing.
    TerminationSignalWatch second([](int) {});
    EXPECT_FALSE(second.active());
  }
  struct sigaction after = {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(QtChineseTexts, StandardButtonsReadChineseWhileLoaded) {
  EnsureQtApp();
  auto okText = [] {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Ok)->text().remove(u'&') + u"|"_qs +
           box.button(QDialogButtonBox::Cancel)->text().remove(u'&');
  };
  EXPECT_EQ(okText(), u"OK|Cancel"_qs);
  {
    QtChineseTexts texts;
    ASSERT_TRUE(texts.loaded()) << "Qt's translations are missing (qt6-translations-l10n)";
    EXPECT_EQ(okText(), u"确定|取消"_qs);
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo").remove(u'&').left(2), u"撤消"_qs);
  }
  EXPECT_EQ(okText(), u"OK|Cancel"_qs);
}

}  // namespace
