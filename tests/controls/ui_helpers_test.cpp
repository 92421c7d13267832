// UI helpers: arithmetic (headless) and the title, geometry and measuring helpers (offscreen).
#include "controls/ui_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <thread>

#include "controls/text_measure.h"
#include "foundation/ui_hooks.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/painter.h"
#include "platform/core/runtime.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"
#include "web/page_parser.h"

namespace {
struct DpiOverride : ScopedDpiFactor {
  explicit DpiOverride(double f) : ScopedDpiFactor(SetDpiScaleFactorForTesting, f) {}
};
}  // namespace

TEST(ColorHelpersTest, HexTextBothWays) {
  EXPECT_EQ(ColorToHexText(0x00FF8000), u"#0080FF");
  EXPECT_EQ(ColorToHexText(0), u"#000000");
  EXPECT_EQ(ColorToHexText(-1), u"");
  struct Case {
    std::u16string text;
    int32_t color;
  } cases[] = {
      {u"#0080FF", 0x00FF8000},
      {u"0080FF", 0x00FF8000},
      {u"rgb 0080ff", 0x00FF8000},  // the last six characters
      {u"", 0},
      {u"#0G", 0xFF},  // a bad second digit makes the byte FF
      {u"#G0", 0xF0},  // a bad first digit makes the high half F
      {u"#01020304AA", 0x04030201},
      {u"#123", 0x12},  // an odd last digit is ignored
  };
  for (const Case& c : cases) EXPECT_EQ(ColorFromHexText(c.text), c.color) << TextToUtf8(c.text);
}

TEST(ColorHelpersTest, EslConversions) {
  EXPECT_EQ(ColorToEsl(0x000000FF), (std::vector<int32_t>{0, 240, 120}));
  EXPECT_EQ(ColorToEsl(0x00FFFFFF), (std::vector<int32_t>{0, 0, 240}));
  EXPECT_EQ(EslToColor(0, 240, 120), 0x000000FF);
  EXPECT_EQ(EslToColor(240, 240, 120), 0x007F7F7F);
  EXPECT_EQ(EslContrastColor(200, 220, 50), EslToColor(20, 20, 200));
  // Each scale turns over at its edge: hue 180 goes to 240 (the circle's end, grey), 181 to 1;
  // saturation 200 to 240, 201 to 1; luminance 90 to 0 (black), 89 to 239.
  struct ContrastCase {
    int e, s, l;
    int32_t color;
  } contrastCases[] = {
      {0, 0, 90, 0x000000},      {0, 0, 89, 0xFDFEFD},      {180, 200, 210, 0x7F7F7F},
      {181, 200, 210, 0x0006FF}, {179, 200, 210, 0x0600FF}, {0, 200, 210, 0x00FF7F},
      {0, 201, 210, 0x7E807F},
  };
  for (const ContrastCase& c : contrastCases) {
    SCOPED_TRACE(testing::Message() << "esl " << c.e << " " << c.s << " " << c.l);
    EXPECT_EQ(EslContrastColor(c.e, c.s, c.l), c.color) << c.e << " " << c.s << " " << c.l;
  }
  // Values far outside the scales: a hue off the circle is grey, a channel beyond the integer
  // range reads 0; never undefined conversions.
  EXPECT_EQ(EslToColor(1e12, 240, 120), 0x007F7F7F);
  EXPECT_EQ(EslToColor(-1e12, 240, 120), 0x007F7F7F);
  EXPECT_EQ(EslToColor(0, 1e300, 1e300), 0);
  EXPECT_EQ(EslContrastColor(INT32_MAX, INT32_MAX, INT32_MIN),
            EslToColor(INT32_MAX - 180.0, INT32_MAX - 200.0, INT32_MIN + 150.0));
  // Round trip of a few colours stays within a step of the scales.
  for (int32_t c : {0x00123456, 0x0000FF00, 0x00808080, 0x00FF0000}) {
    std::vector<int32_t> esl = ColorToEsl(c);
    int32_t back = EslToColor(esl[0], esl[1], esl[2]);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR((back >> shift) & 0xFF, (c >> shift) & 0xFF, 6) << std::hex << c;
  }
}

TEST(ScalingTest, TruncatesOrRoundsByTheFactor) {
  EXPECT_EQ(MakeLong(3, 5), 5 * 65536 + 3);
  EXPECT_EQ(MakeLong(3 + 65536, 5 + 65536), 5 * 65536 + 3);
  {
    DpiOverride dpi(1.0);
    EXPECT_EQ(ScaleByDpi(1), 1);
    EXPECT_EQ(DpiScaleRounded(500), 500);
    EXPECT_EQ(EstimateTextWidth(u"ab", 9, 0.6), 15);
  }
  {
    DpiOverride dpi(1.5);
    EXPECT_EQ(ScaleByDpi(1), 1);
    EXPECT_EQ(ScaleByDpi(10), 15);
    EXPECT_EQ(DpiScaleRounded(3), 5);
    EXPECT_EQ(DpiScaleRounded(1), 2);
    // Out of range the results saturate.
    EXPECT_EQ(ScaleByDpi(INT32_MAX), INT32_MAX);
    EXPECT_EQ(DpiScaleRounded(INT32_MIN), INT32_MIN);
  }
}

TEST(EstimateTest, TextWidthCountsGbkBytes) {
  DpiOverride dpi(1.0);
  struct Case {
    std::u16string text;
    int fontSize;
    double ratio;
    int width;
  } cases[] = {
      {u"中文", 9, 1.0, 50},  // four GBK bytes: 9 x 4 + 3.5 x 4
      {u"", 9, 1.0, 0},
      {u"한글", 9, 1.0, 25},  // outside GBK: one substitute byte each
      // 2456.9999999999995 in double arithmetic, truncated like any other result.
      {std::u16string(182, u'a'), 19, 0.6, 2456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << TextToUtf8(c.text) << " x" << c.ratio);
    EXPECT_EQ(EstimateTextWidth(c.text, c.fontSize, c.ratio), c.width) << TextToUtf8(c.text);
  }
  EXPECT_EQ(EstimateTextWidth(u"ab", 2000000000, 1e9), INT32_MAX);  // saturates, no overflow
}

TEST(EstimateTest, WrappedTextHeight) {
  rg_DorvaneWeiZhiLei metrics;
  metrics.width = 6;
  metrics.height = 12;
  EXPECT_EQ(EstimateWrappedTextHeight(u"abc\r\n", 60, &metrics), 36);
  EXPECT_EQ(EstimateWrappedTextHeight(u"", 60, &metrics), 0);
  // 25 letters + terminator = 26 bytes over 10 per line: 3 lines.
  EXPECT_EQ(EstimateWrappedTextHeight(std::u16string(25, u'x'), 60, &metrics), 36);
  EXPECT_EQ(EstimateWrappedTextHeight(u"ab", 60, nullptr), 12);
  // A window narrower than one character: one character per line instead of a division by 0.
  EXPECT_EQ(EstimateWrappedTextHeight(u"abc", 3, &metrics), 4 * 12);
  metrics.width = 0;
  EXPECT_EQ(EstimateWrappedTextHeight(u"abc", 60, &metrics), 4 * 12);
  metrics.width = 6;
  // Nine characters GBK cannot hold are nine substitute bytes, plus the terminator: one line of
  // ten; then "中" (2 + 1 bytes) after a CRLF.
  EXPECT_EQ(EstimateWrappedTextHeight(u"한한한한한한한한한\r\n中", 60, &metrics), 2 * 12);
}

TEST(FitTextTest, FakeMeasurerTenPixelsPerCharacter) {
  int calls = 0;
  auto width = [&](const std::u16string& t) {
    ++calls;
    return static_cast<int>(t.size()) * 10;
  };
  std::u16string text = u"abcdefghij";
  EXPECT_EQ(FitTextToWidth(text, 100, 20, width), 0);
  EXPECT_EQ(text, u"abcdefghij");
  text = u"abcdefghij";
  EXPECT_EQ(FitTextToWidth(text, 15, 20, width), 0);
  EXPECT_EQ(text, u"");
  for (int max : {20, 21, 45, 60, 99}) {
    for (size_t length : {11u, 40u, 1000u}) {
      std::u16string t(length, u'x');
      EXPECT_EQ(FitTextToWidth(t, max, 20, width), 1);
      ASSERT_GE(t.size(), 2u);
      EXPECT_EQ(t.substr(t.size() - 2), u"..");
      int used = static_cast<int>(t.size() - 2) * 10;
      EXPECT_LE(used, max - 20);
      EXPECT_GT(used + 10, max - 20);  // and no shorter than it has to be
    }
  }
  calls = 0;
  std::u16string longText(5000, u'y');
  FitTextToWidth(longText, 333, 20, width);
  EXPECT_LT(calls, 60);  // halving and growing keep the measurements few
}

namespace {
class UiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    InstallUiHooks();
    main = std::make_unique<rg_ZuJianBuJuQi>();
    WinControlSetText(*main, u"工具 [版本名称]");
    ASSERT_TRUE(WinControlCreate(*main, nullptr, 10, 20, 400, 300, 0));
  }
  std::unique_ptr<rg_ZuJianBuJuQi> main;
  // After the window, so that the handle is withdrawn before the window goes.
  ScopedHook<WindowHandle> appMainWindow{SetAppMainWindow, 0};
};
}  // namespace

TEST_F(UiWindowTest, TitleCountdownTipBuildsOnTheFirstTitle) {
  SetTitleWithVersion(main->Handle());
  EXPECT_EQ(WindowGetText(main->Handle()), u"工具 1.19.0.0");
  std::vector<std::u16string> boxes;
  {
    ScopedMessageBoxHandler asked(
        SetMessageBoxHandler,
        [&](const std::u16string& text, int flags, const std::u16string& caption, WindowHandle) {
          boxes.push_back(text + u"|" + caption + u"|" + U(std::to_string(flags)));
          return kIdOk;
        });
    EXPECT_FALSE(MainWindowCreated());
    ShowTitleCountdownTip(u"tip", u"3");
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"还没有设置主窗口指针，无法设置标题提示|信息:|64");

  appMainWindow.Set(main->Handle());
  EXPECT_TRUE(MainWindowCreated());
  const std::u16string base = TitleTipBase().empty() ? u"工具 1.19.0.0" : TitleTipBase();
  ShowTitleCountdownTip(u"下载中", u"3");
  EXPECT_EQ(WindowGetText(main->Handle()), base + u" - 等待 3 秒后，下载中");
  CallShowTitleCountdownTip(u"x", u"0");  // through the foundation's hook
  EXPECT_EQ(WindowGetText(main->Handle()), base + u" - x");
  ShowTitleCountdownTip(u"y", u"abc");
  EXPECT_EQ(WindowGetText(main->Handle()), base + u" - y");
  ShowTitleCountdownTip(u"", u"");
  EXPECT_EQ(WindowGetText(main->Handle()), base);
  EXPECT_EQ(main->Widget()->windowTitle(), QString::fromUtf16(base.data(), base.size()));
}

namespace {
// Switches LC_NUMERIC to a locale whose decimal point is a comma (the application object takes
// the user's locale) until the result goes, generating one into dir when none is installed. Null
// when impossible.
std::unique_ptr<ScopedLocale> CommaDecimalLocale(const TempDir& dir) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    auto locale = std::make_unique<ScopedLocale>(LC_NUMERIC, name);
    if (locale->valid()) return locale;
  }
  std::string target = (dir.path() / "de_DE.UTF-8").string();
  if (std::system(("localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1").c_str()) < 0)
    return nullptr;
  ScopedEnv path("LOCPATH", dir.path().string());
  auto locale = std::make_unique<ScopedLocale>(LC_NUMERIC, "de_DE.UTF-8");
  if (!locale->valid()) return nullptr;
  return locale;
}
}  // namespace

TEST_F(UiWindowTest, TitleTipReadsTheWaitWithAPointInAnyLocale) {
  appMainWindow.Set(main->Handle());
  ShowTitleCountdownTip(u"", u"");
  const std::u16string base = TitleTipBase();
  TempDir dir;
  auto comma = CommaDecimalLocale(dir);
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma";
  ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);  // the C library now stops at the point
  ShowTitleCountdownTip(u"t", u" 0.5");
  std::u16string shown = WindowGetText(main->Handle());
  ShowTitleCountdownTip(u"t", u"-0.5");
  std::u16string negative = WindowGetText(main->Handle());
  comma.reset();
  EXPECT_EQ(shown, base + u" - 等待  0.5 秒后，t");
  EXPECT_EQ(negative, base + u" - t");
}

TEST_F(UiWindowTest, TitleTipAfterTheMainWindowClosedShowsNoBox) {
  appMainWindow.Set(main->Handle());
  main.reset();  // closed at exit while workers still report
  int boxes = 0;
  ScopedMessageBoxHandler asked(
      SetMessageBoxHandler, [&](const std::u16string&, int, const std::u16string&, WindowHandle) {
        ++boxes;
        return kIdOk;
      });
  EXPECT_TRUE(MainWindowCreated());
  std::thread worker([] { ShowTitleCountdownTip(u"已采集 3 张图片", u""); });
  worker.join();
  ShowTitleCountdownTip(u"", u"");
  EXPECT_EQ(boxes, 0);
}

TEST_F(UiWindowTest, TitleTipFromWorkersWhileTheUiThreadRuns) {
  appMainWindow.Set(main->Handle());
  ShowTitleCountdownTip(u"", u"");
  const std::u16string base = TitleTipBase();
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([w] {
      for (int i = 0; i < 300; ++i)
        ShowTitleCountdownTip(u"w" + U(std::to_string(w)) + u"-" + U(std::to_string(i)), u"0");
    });
  std::thread last([&] {
    for (auto& t : workers) t.join();
    ShowTitleCountdownTip(u"last", u"2");
    done = true;
  });
  while (!done) PumpMessages();
  last.join();
  for (int i = 0; i < 10; ++i) PumpMessages();
  std::u16string expected = base + u" - 等待 2 秒后，last";
  EXPECT_EQ(WindowGetText(main->Handle()), expected);
  EXPECT_EQ(main->Widget()->windowTitle(), QString::fromUtf16(expected.data(), expected.size()));
}

TEST_F(UiWindowTest, RectanglesAndMoves) {
  rg_ZuJianBuJuQi child;
  ASSERT_TRUE(WinControlCreate(child, main.get(), 30, 40, 50, 60, 5));
  rg_JuXingLei relative = WindowGetRect(child.Handle(), false, true);
  EXPECT_EQ(relative, (rg_JuXingLei{30, 40, 80, 100}));
  rg_JuXingLei screen = WindowGetRect(child.Handle(), false, false);
  rg_JuXingLei parent = WindowGetRect(main->Handle(), false, false);
  EXPECT_EQ(screen.left - parent.left, 30);
  EXPECT_EQ(RectFromWinRect(WinRect{1, 2, 3, 4}), (rg_JuXingLei{1, 2, 3, 4}));
  WindowMoveIfChanged(child, 1, 2, 3, 4);
  EXPECT_EQ(WindowGetRect(child.Handle(), false, true), (rg_JuXingLei{1, 2, 4, 6}));
  // Outer and relative: against the parent's outer rectangle, frame included.
  rg_JuXingLei frame = WindowGetRect(main->Handle(), true, false);
  rg_JuXingLei outer = WindowGetRect(child.Handle(), true, true);
  EXPECT_EQ(outer.left, 1 + parent.left - frame.left);
  EXPECT_EQ(WindowGetRect(0, true, true), rg_JuXingLei());
}

TEST_F(UiWindowTest, MeasuringIsCachedPerFontText) {
  rg_painter painter;
  PainterSetFontText(painter, u"微软雅黑, 11, 0, 0, 0, 0, 0");
  ASSERT_TRUE(WinControlCreate(painter, main.get(), 0, 0, 100, 30, 1));
  std::u16string font;
  int width = MeasureTextWidth(painter, u"测量 text", font);
  EXPECT_EQ(font, u"微软雅黑, 11, 0, 0, 0, 0, 0");
  EXPECT_GT(width, 0);
  EXPECT_GT(MeasureTextHeight(painter, std::u16string(LineHeightSample), font), 10);
  // A later font change does not reach a text already measured under the same font text.
  PainterSetFontText(painter, u"微软雅黑, 30, 0, 0, 0, 0, 0");
  EXPECT_EQ(MeasureTextWidth(painter, u"测量 text", font), width);
  EXPECT_GT(MeasureLineWidth(painter, u"测量 text", 30), width);

  std::u16string blockFont = u"block font";
  std::vector<std::u16string> lines;
  std::vector<int32_t> widths, heights;
  int total = -1;
  int widest = MeasureTextBlock(painter, blockFont, lines, widths, heights, total, 3,
                                u"first\r\n\r\nthird line");
  ASSERT_EQ(lines, (std::vector<std::u16string>{u"first", u"", u"third line"}));
  ASSERT_EQ(heights.size(), 3u);
  EXPECT_GT(widths[1], 0);  // the empty line is measured as one CJK character
  EXPECT_EQ(total, heights[0] + heights[1] + heights[2] + 2 * 3);
  EXPECT_EQ(widest, std::max({widths[0], widths[1], widths[2]}));
  lines.clear();
  widths.clear();
  EXPECT_EQ(MeasureTextBlock(painter, blockFont, lines, widths, heights, total, 3, u""), 0);
  EXPECT_EQ(total, 0);

  std::u16string text = u"一段很长很长的文字需要省略";
  EXPECT_EQ(FitTextWithEllipsis(painter, text, 60, 0, 30), 1);
  EXPECT_EQ(text.substr(text.size() - 2), u"..");
  EXPECT_LE(PainterMeasureText(painter, text).width, 60);
}
