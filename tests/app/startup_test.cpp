/*
 * Tests the start-up path of the program. StartApplication is run on argument vectors: the exact
 * role name "llqddm" stores the main window handle read from the second argument. Every row
 * returns 1, and none reads the configuration, creates the main window or builds usage notes. The
 * tests also cover the saturating integer parse behind that handle and BindDynamicImports, which
 * resolves library and function pairs into slots or throws a RuntimeException with a fixed
 * message. They check RunStartMethod, which turns any exception into an error box and -1, and the
 * layout of the usage notes text.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/global_objects.h"
#include "controls/process_globals.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "platform/window.h"
#include "support/scoped_state.h"

namespace {

// One row: the argument vector as passed, with the role name first, and the main window handle
// expected after the call.
struct ArgvCase {
  std::vector<std::u16string> args;
  WindowHandle expectedHandle;
};

// The non-tool roles never touch the configuration nor create the main window.
TEST(StartApplication, ArgumentTable) {
  // A sentinel written before every row, so a row whose role is not recognised must leave exactly
  // this value in place.
  const WindowHandle kUntouched = 0xABCDu;
  const ArgvCase cases[] = {
      {{u"llqddm", u"1234"}, 1234},
      {{u"llqddm", u"abc"}, 0},
      {{u"llqddm", u"-5"}, 0xFFFFFFFBu},
      {{u"llqddm", u"4294967297"}, 1},  // low 32 bits
      {{u"llqddm"}, 0},                 // no handle given: treated as 0
      {{u"llqddm", u"77", u"extra", u"more"}, 77},
      {{u"LLQDDM", u"5"}, kUntouched},  // case matters: no role at all
      {{u"llqddm2", u"5"}, kUntouched},
      {{u"", u"5"}, kUntouched},
      {{u"--help"}, kUntouched},
  };
  // Binds the setter and getter of the process-wide main window handle, so each row can reset it
  // through Set.
  ScopedSetting mainWindow(SetMainWindowHandle, MainWindowHandle, kUntouched);
  for (const ArgvCase& c : cases) {
    // Every row has at least one argument, so args[0] always exists; the second is added only when
    // present, so a failing row can be identified.
    SCOPED_TRACE(TextToUtf8(c.args[0]) + (c.args.size() > 1 ? " " + TextToUtf8(c.args[1]) : ""));
    // Fresh globals and a fresh app object per row, so a configuration path or window from one row
    // cannot carry into the next.
    CoreGlobals globals;
    rg_startup_class app;
    mainWindow.Set(kUntouched);
    EXPECT_EQ(StartApplication(app, c.args), 1);
    // The handle keeps only the low 32 bits: "-5" gives 2^32 - 5 = 0xFFFFFFFB, and "4294967297" =
    // 2^32 + 1 gives 1.
    EXPECT_EQ(MainWindowHandle(), c.expectedHandle);
    EXPECT_FALSE(app.mainWindow.HasWindow());
    EXPECT_TRUE(globals.config.FilePath().empty());  // "软件配置.ini" not read
    EXPECT_TRUE(UsageNotesText().empty());
  }
}

// Leading characters up to U+0020 are skipped, then an optional sign and the digits up to the
// first non-digit are read. Out-of-range values clamp instead of wrapping; for example, twenty
// nines give INT64_MAX, and a lone "-" gives 0.
TEST(StartApplication, HandleTextIsReadSaturating) {
  const std::pair<const char16_t*, int64_t> cases[] = {
      {u"  +12x", 12},
      {u"\t\x01 7", 7},  // every character up to U+0020 is skipped
      {u"", 0},
      {u"-", 0},
      {u"9223372036854775807", INT64_MAX},
      {u"99999999999999999999", INT64_MAX},
      {u"-9223372036854775808", INT64_MIN},
      {u"-99999999999999999999", INT64_MIN},
      {u"12 34", 12},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(testing::Message() << TextToUtf8(text));
    EXPECT_EQ(TextToInt64Saturating(text), value) << TextToUtf8(text);
  }
}

// An empty library name in a pair reuses the library named before it, so two functions fill two
// slots while only one library is loaded.
TEST(StartApplication, BindsImportsOrThrowsTheBindingMessage) {
  rg_startup_class app;
  EXPECT_EQ(BindDynamicImports(app, {{u"libc.so.6", u"strlen"}, {u"", u"strchr"}}), 1);
  ASSERT_EQ(app.importSlots.size(), 2u);
  EXPECT_NE(app.importSlots[0], 0);
  EXPECT_NE(app.importSlots[1], 0);
  EXPECT_EQ(app.loadedLibraries.size(), 1u);

  try {
    // A library that fails to load throws code -1 with its name quoted in the message.
    BindDynamicImports(app, {{u"no_such_library_x.so", u"f"}});
    FAIL() << "no exception";
  } catch (const RuntimeException& e) {
    EXPECT_EQ(e.Code(), -1);
    EXPECT_EQ(e.Description(),
              u"载入运行时所需要的外部动态链接库文件\"no_such_library_x.so\"失败!");
  }
  try {
    // The library name carried over from the first pair is the one named when the second function
    // is not found.
    BindDynamicImports(app, {{u"libc.so.6", u"strlen"}, {u"", u"no_such_function_x"}});
    FAIL() << "no exception";
  } catch (const RuntimeException& e) {
    EXPECT_EQ(e.Description(),
              u"在外部动态链接库\"libc.so.6\"中未找到所需要的输出函数\"no_such_function_x\"!");
  }
}

// The callable's return value passes through unchanged. A RuntimeException shows its code and
// description, and any other thrown type, even a plain int, shows a fixed generic text; all of
// these give -1.
TEST(StartApplication, CatchAllShowsTheFailureAndGivesMinusOne) {
  struct Box {
    std::u16string text, caption;
    int flags = 0;
    WindowHandle owner = 0;
  };
  std::vector<Box> boxes;
  // Records each box instead of showing it and answers OK, so no dialog blocks the test.
  ScopedMessageBoxHandler asked(SetMessageBoxHandler,
                                [&](const std::u16string& text, int flags,
                                    const std::u16string& caption, WindowHandle owner) {
                                  boxes.push_back({text, caption, flags, owner});
                                  return kIdOk;
                                });
  EXPECT_EQ(RunStartMethod([] { return 1; }), 1);
  EXPECT_EQ(RunStartMethod([]() -> int {
              throw RuntimeException(-1, u"载入运行时所需要的外部动态链接库文件\"Psapi.dll\"失败!");
            }),
            -1);
  EXPECT_EQ(RunStartMethod([]() -> int { throw std::bad_alloc(); }), -1);
  EXPECT_EQ(RunStartMethod([]() -> int { throw 42; }), -1);
  // Four calls but three boxes: the normal return shows nothing.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(
      boxes[0].text,
      u"俘获到异常,代码值为: -1, 描述为: 载入运行时所需要的外部动态链接库文件\"Psapi.dll\"失败!");
  EXPECT_EQ(boxes[1].text, u"程序在运行时抛出了未被管理的异常");
  EXPECT_EQ(boxes[2].text, u"程序在运行时抛出了未被管理的异常");
  for (const Box& box : boxes) {
    EXPECT_EQ(box.caption, u"运行时异常");
    EXPECT_EQ(box.flags, kMbIconError);
    EXPECT_EQ(box.owner, kNoOwnerWindow);
  }
}

TEST(StartApplication, UsageNotesEndWithoutLineBreak) {
  std::u16string notes = BuildUsageNotes(u"https://maker.example");
  // The first line is the title followed by the address that was passed in.
  EXPECT_EQ(notes.substr(0, notes.find(u"\r\n")),
            u"Dorvane·Glimora 图片采集工具  https://maker.example");
  EXPECT_NE(notes.find(u"\r\n\r\n功能：关键词采集全网图片"), std::u16string::npos);
  EXPECT_NE(notes.find(u"提示：\r\n列表框中双击图片地址，可以访问该图片\r\n"),
            std::u16string::npos);
  const std::u16string last = u"下载文件时有进度提示，双击该进度可以单独停止下载";
  // A suffix compare against the last sentence proves the notes end with no trailing CRLF.
  EXPECT_EQ(notes.substr(notes.size() - last.size()), last);
}

}  // namespace
