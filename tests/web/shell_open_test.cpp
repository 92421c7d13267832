#include "web/shell_open.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

// One recorded message box: its text, caption, flags and owner window as the handler received
// them.
struct Box {
  std::u16string text, caption;
  int flags = 0;
  WindowHandle owner = 0;
};

class ShellOpenTest : public ::testing::Test {
 protected:
  // The clipboard starts with known text, so a test can tell whether a failure replaced it.
  ShellOpenTest() { ClipboardSetText(u"before"); }

  // Stands in for the desktop: records what would have been opened and keeps the clipboard.
  DesktopServices StandInDesktop() {
    DesktopServices desktop;
    // Each address is parsed by QUrl in strict mode and stored as UTF-8, so tests compare the
    // address in QUrl's string form.
    desktop.open = [this](const std::u16string& url) {
      opened.push_back(
          QUrl(QString::fromStdU16String(url), QUrl::StrictMode).toString().toStdString());
      return true;
    };
    desktop.clipboardGet = [this] { return clipboard; };
    desktop.clipboardSet = [this](const std::u16string& text) { clipboard = text; };
    return desktop;
  }

  std::vector<std::string> opened;
  std::u16string clipboard;
  std::vector<Box> boxes;
  // After the records they write to, so that they are gone first.
  ScopedSetting<DesktopServices, DesktopServices> desktop{
      SetDesktopServices, InstalledDesktopServices, StandInDesktop()};
  // Every box is recorded and answered with kIdOk, so no test waits on a dialog.
  ScopedMessageBoxHandler messageBoxes{SetMessageBoxHandler,
                                       [this](const std::u16string& text, int flags,
                                              const std::u16string& caption, WindowHandle owner) {
                                         boxes.push_back({text, caption, flags, owner});
                                         return kIdOk;
                                       }};
};

TEST_F(ShellOpenTest, WebAddressesGoToTheBrowserAndTheSearchHostLosesItsPrefix) {
  ScopedSetting searchHost(SetShellSearchHost, ShellSearchHost, std::u16string(u"search.test"));
  std::u16string target = u"https://www.search.test/s?q=1&next=http://www.search.test/x";
  EXPECT_EQ(OpenWithShell(target, u"", 0, 0), 1);
  EXPECT_EQ(target, u"https://search.test/s?q=1&next=http://search.test/x");
  std::u16string other = u"http://www.other.test/www.search.test/";
  EXPECT_EQ(OpenWithShell(other, u"", 0, 0), 1);
  EXPECT_EQ(other, u"http://www.other.test/www.search.test/");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://search.test/s?q=1&next=http://search.test/x",
                                              "http://www.other.test/www.search.test/"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ShellOpenTest, FailuresTellTheUserAndLeaveTheTargetOnTheClipboard) {
  // Only http and https addresses are handed to the desktop.
  std::u16string address = u"ftp://files.test/a.zip";
  // An ftp address fails with 0, one information box with no owner window, and the address copied
  // to the clipboard.
  EXPECT_EQ(OpenWithShell(address, u"", 0, 0), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"打开失败：ftp://files.test/a.zip\r\n\r\n已将该地址复制，请手动到我的电脑粘贴打开！");
  EXPECT_EQ(boxes[0].caption, u"信息:");
  EXPECT_EQ(boxes[0].flags, kMbIconInformation);
  EXPECT_EQ(boxes[0].owner, kNoOwnerWindow);
  EXPECT_EQ(ClipboardGetText(), address);

  TempDir dir;
  // A path inside a fresh temporary folder that was never created fails the same way, with the
  // path in the box text.
  std::u16string missing = dir.text() + u"/no such folder";
  EXPECT_EQ(OpenWithShell(missing, u"", 0, 0), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text,
            u"打开失败：" + missing + u"\r\n\r\n已将该地址复制，请手动到我的电脑粘贴打开！");
  EXPECT_EQ(ClipboardGetText(), missing);

  // Quiet: no box, the clipboard left alone.
  ClipboardSetText(u"mine");
  std::u16string quietMissing = missing;
  // A last argument of 1 makes the call quiet. opened stays empty, because neither failing target
  // reaches the desktop.
  EXPECT_EQ(OpenWithShell(quietMissing, u"", 0, 1), 0);
  EXPECT_EQ(OpenWithShell(address, u"", 0, 1), 0);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ClipboardGetText(), u"mine");
  EXPECT_TRUE(opened.empty());
}

TEST_F(ShellOpenTest, FoldersOpenOnTheDesktopAndProgramsGetArgumentListsWithoutAShell) {
  TempDir dir;
  std::u16string folder = dir.text();
  EXPECT_EQ(OpenWithShell(folder, u"", 0, 0), 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "file://" + dir.path().string());

  // The two quoted parameters become two arguments. The second holds $( ) and ;, so a file with
  // that literal name shows no shell read the text.
  std::u16string program = u"/usr/bin/touch";
  std::u16string parameters = u"\"" + folder + u"/a b\" \"" + folder + u"/$(touch x);y\"";
  EXPECT_EQ(OpenWithShell(program, parameters, 0, 0), 1);
  const auto literal = dir.path() / "$(touch x);y";
  // A bound only against a hang: on a loaded machine the program may start late.
  for (int i = 0; i < 6000 && !std::filesystem::exists(literal); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(literal));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a b"));

  // A file that is not a program is not started with parameters.
  std::u16string text = U(dir.write("note.txt", "hi").string());
  // note.txt is a plain text file; given parameters in quiet mode, the call returns 0 and shows no
  // box.
  EXPECT_EQ(OpenWithShell(text, u"--flag", 0, 1), 0);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
