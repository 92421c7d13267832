// Files dropped onto enabled windows, reported item by item to the window's drop object.
#include "controls/file_drop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/drops.h"
#include "platform/window.h"
#include "support/top_window.h"

namespace {
// One FileDropped call: the number of files in the drop, this file's index, its path and its
// extension.
struct Seen {
  int count;
  int index;
  std::u16string path;
  std::u16string extension;
  bool operator==(const Seen&) const = default;
};

// Each test gets a target child window inside the top window; binding is what the handlers are
// bound through.
class FileDropTest : public TopWindowTest {
 protected:
  void SetUp() override {
    TopWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WinControlCreate(target, top.get(), 0, 0, 100, 100, 2));
  }
  void Watch(rg_DorvaneWenJianTuoFangLei& drop, std::vector<Seen>& seen) {
    drop.FileDropped.Bind(binding, [&seen](rg_DorvaneWenJianTuoFangLei&, int count, int index,
                                           const std::u16string& path, const std::u16string& ext) {
      seen.push_back({count, index, path, ext});
      return 0;
    });
  }
  size_t RecordsFor(WindowHandle window) {
    size_t n = 0;
    // Counts the registered drop records for one window, to check how many drop objects it has.
    for (const auto& record : FileDropTargets()) n += record.window == window;
    return n;
  }

  EventBindingPtr binding = EventBinding::Create(this);
  WinControl target;
};
}  // namespace

TEST(FileDropExtension, FromTheLastDotToTheEnd) {
  // The extension runs from the last dot to the end even when a slash follows, so a dot in a
  // folder name counts; a path with no dot gives empty text.
  EXPECT_EQ(FileDropExtension(u"/tmp/a/photo.JPG"), u".JPG");
  EXPECT_EQ(FileDropExtension(u"/tmp/x.y/readme"), u".y/readme");
  EXPECT_EQ(FileDropExtension(u"/tmp/readme"), u"");
  EXPECT_EQ(FileDropExtension(u"/tmp/archive.tar.gz"), u".gz");
}

TEST_F(FileDropTest, ThreeFilesArriveInOrder) {
  rg_DorvaneWenJianTuoFangLei drop;
  std::vector<Seen> seen;
  Watch(drop, seen);
  FileDropEnable(drop, target.Handle());
  // Enabling stores the window's handle on the drop object.
  EXPECT_EQ(drop.windowHandle, target.Handle());
  // Every file is reported with the same count, 3, and its own index in drop order.
  ASSERT_TRUE(SimulateFileDrop(target, {u"/tmp/one.txt", u"/tmp/x.y/readme", u"/tmp/three"}));
  std::vector<Seen> expected = {{3, 0, u"/tmp/one.txt", u".txt"},
                                {3, 1, u"/tmp/x.y/readme", u".y/readme"},
                                {3, 2, u"/tmp/three", u""}};
  EXPECT_EQ(seen, expected);
  // A drag without local files is refused and reports nothing.
  seen.clear();
  EXPECT_FALSE(SimulateFileDrop(target, {}));
  EXPECT_TRUE(seen.empty());
}

TEST_F(FileDropTest, AWindowServesItsFirstDropObjectOnly) {
  rg_DorvaneWenJianTuoFangLei first, second;
  std::vector<Seen> seenFirst, seenSecond;
  Watch(first, seenFirst);
  Watch(second, seenSecond);
  FileDropEnable(first, target.Handle());
  // Enabling the same object again adds no record. A second object on a window that is already
  // served is refused: it keeps handle 0 and hears nothing.
  FileDropEnable(first, target.Handle());
  FileDropEnable(second, target.Handle());
  EXPECT_EQ(RecordsFor(target.Handle()), 1u);
  EXPECT_EQ(second.windowHandle, 0u);
  ASSERT_TRUE(SimulateFileDrop(target, {u"/tmp/a.png"}));
  EXPECT_EQ(seenFirst.size(), 1u);
  EXPECT_TRUE(seenSecond.empty());
}

TEST_F(FileDropTest, DestroyedOwnerOrWindowEndsTheRecord) {
  std::vector<Seen> seen;
  auto drop = std::make_unique<rg_DorvaneWenJianTuoFangLei>();
  Watch(*drop, seen);
  FileDropEnable(*drop, target.Handle());
  // Destroying the drop object removes its record. After that the simulated drop is refused, and
  // even a direct delivery to the handle reaches no handler.
  drop.reset();
  EXPECT_EQ(RecordsFor(target.Handle()), 0u);
  EXPECT_FALSE(SimulateFileDrop(target, {u"/tmp/a.png"}));
  FileDropDeliver(target.Handle(), {u"/tmp/a.png"});
  EXPECT_TRUE(seen.empty());

  // The window goes first: its record goes with it, and a new drop object may take the handle's
  // successor freely.
  rg_DorvaneWenJianTuoFangLei other;
  Watch(other, seen);
  FileDropEnable(other, target.Handle());
  WindowHandle old = target.Handle();
  ASSERT_EQ(RecordsFor(old), 1u);
  // Destroying the window removes its record too, so a delivery to the old handle reports nothing.
  WinControlDestroyWindow(target);
  EXPECT_EQ(RecordsFor(old), 0u);
  FileDropDeliver(old, {u"/tmp/a.png"});
  EXPECT_TRUE(seen.empty());
}

// The handler deletes its own drop object on the first file, and delivery must stop there rather
// than report the second and third files.
TEST_F(FileDropTest, AHandlerThatDestroysItsOwnerStopsTheDrop) {
  auto drop = std::make_unique<rg_DorvaneWenJianTuoFangLei>();
  int calls = 0;
  drop->FileDropped.Bind(binding, [&](rg_DorvaneWenJianTuoFangLei&, int, int, const std::u16string&,
                                      const std::u16string&) {
    ++calls;
    drop.reset();
    return 0;
  });
  FileDropEnable(*drop, target.Handle());
  SimulateFileDrop(target, {u"/tmp/a", u"/tmp/b", u"/tmp/c"});
  EXPECT_EQ(calls, 1);
}
