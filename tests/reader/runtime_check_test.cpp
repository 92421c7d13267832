// The engine check asks nothing when the engine is there, offers the package when it is not, and
// stops asking once the user declined.
#include "reader/runtime_check.h"

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "support/scoped_state.h"

namespace {

TEST(EnsureEdgeRuntime, AsksOnlyWhileMissingAndUntilDeclined) {
  EnsureQtApp();
  int probes = 0, asks = 0;
  bool available = true, answerOk = true;
  std::u16string asked;
  ScopedHook hooks(
      SetRuntimeCheckHooks,
      [&] {
        ++probes;
        return available;
      },
      [&](const std::u16string& text) {
        ++asks;
        asked = text;
        return answerOk;
      });
  ResetRuntimeCheck();
  EXPECT_EQ(EnsureEdgeRuntime(), 1);
  EXPECT_EQ(EnsureEdgeRuntime(), 1);
  EXPECT_EQ(probes, 1);  // found once: no further checks
  EXPECT_EQ(asks, 0);

  ResetRuntimeCheck();
  available = false;
  EXPECT_EQ(EnsureEdgeRuntime(), 0);  // OK: the program ends for the install
  EXPECT_NE(asked.find(kBrowserEnginePackage), std::u16string::npos);
  EXPECT_EQ(EnsureEdgeRuntime(), 0);  // still missing: asked again
  answerOk = false;
  EXPECT_EQ(EnsureEdgeRuntime(), 1);  // Cancel: no more offers
  EXPECT_EQ(EnsureEdgeRuntime(), 1);
  EXPECT_EQ(asks, 3);
  hooks.Set(nullptr, nullptr);
  ResetRuntimeCheck();
  // The real probe finds the engine installed with the build.
  EXPECT_EQ(EnsureEdgeRuntime(), 1);
}

}  // namespace
