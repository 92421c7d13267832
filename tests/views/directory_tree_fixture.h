// A directory tree box over a temporary folder tree: fake special folders, mounts, trash and
// configuration, message boxes answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/config_items.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/folder_places.h"
#include "platform/core/text.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"
#include "views/directory_tree.h"

class DirTreeFixture : public ::testing::Test {
 protected:
  // root/desk (desktop), root/docs (documents), root/mnt (the system mount) with a/x, B, c and
  // .hidden, root/usb (a mount whose label holds "("), root/fonts (the fonts folder).
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};
  ScopedKeyStateSource keys{SetKeyStateSource, [this](int key) { return key == 17 && ctrlDown; }};
  ScopedFakeClock clock{[this] { return clockMs; }};
  ScopedHook<FolderPlaces> placesHook{SetFolderPlaces, FolderPlaces{}};
  ScopedMessageBoxHandler boxes{
      SetMessageBoxHandler,
      [this](const std::u16string& text, int flags, const std::u16string& caption, WindowHandle) {
        messages.push_back(text);
        EXPECT_EQ(caption, u"信息:");
        lastFlags = flags;
        return answer;
      }};

  void SetUp() override {
    EnsureQtApp();
    for (const char* folder :
         {"desk/d1", "docs", "mnt/a/x", "mnt/B", "mnt/c", "mnt/.hidden/h", "usb/u", "fonts"})
      std::filesystem::create_directories(temp.path() / folder);
    root = temp.text() + u"/";
    FolderPlaces places;
    places.specialFolder = [this](SpecialFolder which) -> std::u16string {
      switch (which) {
        case SpecialFolder::kDesktop:
          return root + u"desk/";
        case SpecialFolder::kDocuments:
          return root + u"docs/";
        case SpecialFolder::kFonts:
          return root + u"fonts/";
        default:
          return {};
      }
    };
    places.mounts = [this] {
      return std::vector<MountPlace>{{u"", root + u"mnt/", true},
                                     {u"Lab(el", root + u"usb/", false}};
    };
    places.moveToTrash = [this](const std::u16string& path) {
      trashed.push_back(path);
      if (!trashWorks) return false;
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(TextToUtf8(path)), ec);
      return true;
    };
    places.openFolder = [this](const std::u16string& path) {
      opened.push_back(path);
      return true;
    };
    placesHook.Set(places);
    box.config = &config;
  }

  // Builds the box on a shown offscreen window (the first shown notification fills it).
  void Show() {
    ASSERT_TRUE(WinControlCreate(box, nullptr, 0, 0, 380, 500, 1));
    WindowSetVisible(box, true);
    ASSERT_EQ(box.built, 1);
  }

  // The first item with the text (-1 when none).
  int Find(const std::u16string& text) {
    for (int i = 0; i < box.tree.itemCount; ++i) {
      TreeLocator locator;
      if (TreeGetItemText(box.tree, i, locator) == text) return i;
    }
    return -1;
  }
  std::u16string TextOf(int item) {
    TreeLocator locator;
    return TreeGetItemText(box.tree, item, locator);
  }
  // Texts of the item's direct children.
  std::vector<std::u16string> Children(int item) {
    std::vector<int32_t> indexes, offsets;
    TreeFindItemsByLevel(box.tree, -1, indexes, offsets, item);
    std::vector<std::u16string> texts;
    for (int32_t i : indexes) texts.push_back(TextOf(i));
    return texts;
  }
  // The nth direct child of the item.
  int Child(int item, size_t n) {
    std::vector<int32_t> indexes, offsets;
    TreeFindItemsByLevel(box.tree, -1, indexes, offsets, item);
    return n < indexes.size() ? indexes[n] : -1;
  }
  bool Exists(const std::string& relative) {
    return std::filesystem::exists(temp.path() / relative);
  }

  TempDir temp;
  std::u16string root;
  rg_DorvanePeiZhiLei config;
  rg_DorvaneMuLuShuKuang1 box;
  std::vector<std::u16string> trashed, opened, messages;
  bool trashWorks = true;
  bool ctrlDown = false;
  int answer = kIdOk;
  int lastFlags = -1;
  int64_t clockMs = 1700000000000;
};
