// The engine check asks nothing when the engine and its module are there, offers the package or
// names the missing module when they are not, and stops asking once the user declined.
#include "reader/runtime_check.h"

#include <gtest/gtest.h>

#include "platform/core/text.h"
#include "reader/web_engine_module.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

TEST(EnsureEdgeRuntime, AsksOnlyWhileMissingAndUntilDeclined) {
  EnsureQtApp();
  // The module is beside the program, not beside the test program: a stand-in of its name here.
  TempDir dir;
  dir.write(TextToUtf8(kWebEngineModuleName), "");
  ScopedHook<const std::u16string&> moduleFolder(SetWebEngineModuleFolderForTest, dir.text());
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

// A copied or partly installed program: the package is there, the module beside the program is
// not. The question names the file and the folder it was looked for in, not the package.
TEST(EnsureEdgeRuntime, AMissingEngineModuleIsNamedWithTheFolderItWasLookedFor) {
  EnsureQtApp();
  TempDir dir;
  ScopedHook<const std::u16string&> moduleFolder(SetWebEngineModuleFolderForTest, dir.text());
  bool available = true;
  std::vector<std::u16string> asked;
  ScopedHook hooks(
      SetRuntimeCheckHooks, [&] { return available; },
      [&](const std::u16string& text) {
        asked.push_back(text);
        return true;
      });
  ResetRuntimeCheck();
  EXPECT_EQ(EnsureEdgeRuntime(), 0);  // OK: the program ends for the install
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(u"在 " + dir.text() + u"/ 中找不到 picture_collector_web_engine.so"),
            std::u16string::npos)
      << TextToUtf8(asked[0]);
  EXPECT_EQ(asked[0].find(kBrowserEnginePackage), std::u16string::npos);
  EXPECT_EQ(WebEngineModuleMissingText() + u"\r\n安装后才能使用软件的浏览器功能！", asked[0]);

  // Without the package, the package is what the user has to install first.
  available = false;
  EXPECT_EQ(EnsureEdgeRuntime(), 0);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find(kBrowserEnginePackage), std::u16string::npos);

  // With both in place nothing is asked.
  available = true;
  dir.write(TextToUtf8(kWebEngineModuleName), "");
  EXPECT_EQ(EnsureEdgeRuntime(), 1);
  EXPECT_EQ(asked.size(), 2u);
  ResetRuntimeCheck();
}

}  // namespace
