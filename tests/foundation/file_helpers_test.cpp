#include "foundation/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "foundation/text_classes.h"
#include "foundation/ui_hooks.h"
#include "platform/core/desktop.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

size_t Utf8Size(const std::u16string& s) { return TextToUtf8(s).size(); }

std::vector<std::u16string> Items(const rg_DorvaneWenBenShuZuLei& array) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i < array.index.size() / 8; ++i)
    out.push_back(PackedTextArrayGet(array, static_cast<int>(i)));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ValidFileNames, ForbiddenCharactersAndBreaks) {
  struct Case {
    std::u16string in;
    int keep;
    std::u16string out;
  } cases[] = {
      {u"a:b*c?d|e<f>g\"h", 0, u"a：b＊c？d｜e＜f＞g＂h"},
      {u"a\\b/c", 0, u"a＼b／c"},
      {u"a\\b/c:d", 1, u"a/b/c：d"},
      {u"x\r\ny\tz", 0, u"xyz"},
      {u"..", 0, u"．．"},
      {u".", 0, u"．"},
      {u"/a/../b/./c//d/", 1, u"a/b/c/d"},
      {u"../../etc", 1, u"etc"},
      {u"", 0, u""},
      // Control characters never reach a name, and the dot checks see the name the file
      // system will: no zero to cut it short, no trailing blank or dot to trim.
      {std::u16string(u"..\0", 3), 0, u"．．"},
      {std::u16string(u"a\0b\x01"
                      u"c\x1f",
                      6),
       0, u"abc"},
      {u".. ", 0, u"．． "},
      {u". .", 0, u"． ．"},
      {u"...", 0, u"．．．"},
      {u"..a", 0, u"..a"},
      {std::u16string(u"a/..\0/b/.. /. ./c", 17), 1, u"a/b/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << TextToUtf8(c.in) << "\" keep " << c.keep);
    EXPECT_EQ(ValidFileNameCopy(c.in, c.keep), c.out);
    std::u16string inPlace = c.in;
    MakeValidFileName(inPlace, c.keep);
    EXPECT_EQ(inPlace, c.out);
  }
}

// Names of dots, long or cut down to dots, still never read as "." or "..", and fit.
TEST(ValidFileNames, DotNamesAfterCuttingStaySafeAndFit) {
  const std::u16string names[] = {std::u16string(250, u'.'),
                                  std::u16string(300, u'.') + std::u16string(20, u'a'),
                                  std::u16string(199, u'.') + u"/" + std::u16string(20, u'b')};
  for (const std::u16string& text : names) {
    for (int keep : {0, 1}) {
      SCOPED_TRACE(testing::Message() << text.size() << " units, keep " << keep);
      const std::u16string valid = ValidFileNameCopy(text, keep);
      for (const std::u16string& name : SafePathNames(valid)) {
        EXPECT_NE(name.find_first_not_of(u". "), std::u16string::npos);
        EXPECT_LE(Utf8Size(name), 255u);
      }
      if (keep == 0) {
        EXPECT_FALSE(valid.empty());  // a relative path of dots names nothing
      }
    }
  }
}

TEST(ValidFileNames, LengthLimits) {
  std::u16string text(250, u'x');
  text[10] = u':';
  text[20] = u'\n';
  std::u16string valid = ValidFileNameCopy(text, 0);
  EXPECT_EQ(valid.size(), 200u);
  EXPECT_EQ(valid[10], u'\uFF1A');
  EXPECT_EQ(valid.find(u'\n'), std::u16string::npos);

  // A long title keeps its extension, and the name fits 255 UTF-8 bytes.
  std::u16string title(150, u'中');
  valid = ValidFileNameCopy(title + u"3.jpeg", 0);
  EXPECT_LE(Utf8Size(valid), 255u);
  EXPECT_EQ(valid.substr(valid.size() - 5), u".jpeg");
  EXPECT_EQ(valid.substr(0, 3), u"中中中");

  // The cut never separates the halves of a pair.
  std::u16string emoji;
  for (int i = 0; i < 70; ++i) emoji += u"\U0001F600";
  valid = ValidFileNameCopy(emoji + u".png", 0);
  EXPECT_LE(Utf8Size(valid), 255u);
  EXPECT_EQ(valid.substr(valid.size() - 4), u".png");
  std::u16string stem = valid.substr(0, valid.size() - 4);
  ASSERT_EQ(stem.size() % 2, 0u);
  EXPECT_EQ(stem.back(), u"\U0001F600"[1]);
  std::u16string odd = u"a" + emoji;  // the 200th unit is a high surrogate
  valid = ValidFileNameCopy(odd, 0);
  EXPECT_FALSE(valid.back() >= 0xD800 && valid.back() <= 0xDBFF);

  // Each name of a kept path is limited on its own.
  valid = ValidFileNameCopy(std::u16string(90, u'中') + u"/" + std::u16string(90, u'文'), 1);
  size_t slash = valid.find(u'/');
  ASSERT_NE(slash, std::u16string::npos);
  EXPECT_LE(Utf8Size(valid.substr(0, slash)), 255u);
  EXPECT_LE(Utf8Size(valid.substr(slash + 1)), 255u);
}

TEST(Paths, TrailingSeparatorsAndProgramFolder) {
  EXPECT_EQ(WithTrailingBackslash(u""), u"/");
  EXPECT_EQ(WithTrailingBackslash(u"/a/"), u"/a/");
  EXPECT_EQ(WithTrailingBackslash(u"/a"), u"/a/");
  EXPECT_EQ(WithoutTrailingBackslash(u"/a/"), u"/a");
  EXPECT_EQ(WithoutTrailingBackslash(u"/a"), u"/a");
  EXPECT_EQ(NormalizePathSeparators(u"C:\\pics\\a"), u"C:/pics/a");

  std::u16string program = ProgramDirectoryWithoutBackslash();
  ASSERT_FALSE(program.empty());
  EXPECT_NE(program.back(), u'/');
  EXPECT_EQ(access(TextToUtf8(program).c_str(), W_OK), 0);
  EXPECT_EQ(ProgramDirectory(), program + u"/");
  EXPECT_EQ(ModuleDirectory().back(), u'/');

  std::vector<std::u16string> roots = ListLogicalDrives();
  EXPECT_NE(std::find(roots.begin(), roots.end(), u"/"), roots.end());
}

TEST(SaveFiles, CreatesFoldersAndReplacesWhole) {
  TempDir dir;
  std::u16string path = dir.text() + u"/a/b/c/file.bin";
  EXPECT_EQ(SaveBytesToFile(path, ByteBuffer{1, 2, 3}), 1);
  EXPECT_EQ(dir.read("a/b/c/file.bin"), std::string("\1\2\3"));
  EXPECT_EQ(SaveBytesToFile(path, ByteBuffer{}), 1);
  EXPECT_TRUE(fs::exists(dir.path() / "a/b/c/file.bin"));
  EXPECT_EQ(dir.read("a/b/c/file.bin"), "");
  EXPECT_EQ(SaveBytesToFile(path, ByteBuffer{'n', 'e', 'w'}), 1);
  EXPECT_EQ(dir.read("a/b/c/file.bin"), "new");
  // Nothing is left beside it, and the file reads back.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "a/b/c"), fs::directory_iterator()),
            1);
  bool ok = false;
  EXPECT_EQ(FileReadAll(path, &ok), (ByteBuffer{'n', 'e', 'w'}));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(FileReadAll(dir.text() + u"/missing", &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(SaveBytesToFile(u"", ByteBuffer{1}), 0);
  EXPECT_EQ(FileWriteAll(dir.text() + u"/no/folder.bin", ByteBuffer{1}), 0);
  EXPECT_EQ(FileWriteAll(dir.text() + u"/top.bin", ByteBuffer{7}), 1);
  EXPECT_EQ(dir.read("top.bin"), "\7");

  // A settings file that the user made a link stays a link: the file it names is replaced.
  dir.write("real.txt", "old");
  fs::create_symlink(dir.path() / "real.txt", dir.path() / "link.txt");
  EXPECT_EQ(SaveSettingsFile(dir.text() + u"/link.txt", ByteBuffer{'x'}), 1);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(dir.read("real.txt"), "x");
}

// A link (or a hard link) planted in a save folder never carries a write to the file it names
// outside the folder: the whole-file writers put the new file in the link's place, and a file
// created anew takes the name away from whatever stood there.
TEST(SaveFiles, NoWriteGoesThroughALinkAtTheName) {
  const struct {
    const char* name;
    std::function<bool(const std::u16string&)> write;
  } writers[] = {
      {"FileWriteAll",
       [](auto& p) {
         return FileWriteAll(p, ByteBuffer{'n', 'e', 'w'}) == 1;
       }},
      {"FileWriteAllUnsynced",
       [](auto& p) {
         return FileWriteAllUnsynced(p, ByteBuffer{'n', 'e', 'w'}) == 1;
       }},
      {"SaveBytesToFile",
       [](auto& p) {
         return SaveBytesToFile(p, ByteBuffer{'n', 'e', 'w'}) == 1;
       }},
      {"CreateStreamAnew",
       [](auto& p) {
         std::FILE* file = CreateStreamAnew(p);
         if (!file) return false;
         const bool ok = std::fwrite("new", 1, 3, file) == 3;
         return std::fclose(file) == 0 && ok;
       }},
      {"file writer",
       [](auto& p) {
         rg_DorvaneWenJianDouXieLei writer;
         return writer.OpenForWriting(p) && writer.WriteBytes(ByteBuffer{'n', 'e', 'w'});
       }},
  };
  enum Kind { kLink, kDanglingLink, kHardLink };
  for (const auto& writer : writers) {
    for (Kind kind : {kLink, kDanglingLink, kHardLink}) {
      SCOPED_TRACE(std::string(writer.name) + " kind " + std::to_string(kind));
      TempDir folder, outside;
      const fs::path victim = outside.write("victim.txt", "precious");
      const fs::path name = folder.path() / "picture.jpg";
      if (kind == kLink) fs::create_symlink(victim, name);
      if (kind == kDanglingLink) fs::create_symlink(outside.path() / "planted.txt", name);
      if (kind == kHardLink) fs::create_hard_link(victim, name);
      EXPECT_TRUE(writer.write(folder.text() + u"/picture.jpg"));
      EXPECT_FALSE(fs::is_symlink(name));
      EXPECT_EQ(folder.read("picture.jpg"), "new");
      EXPECT_EQ(outside.read("victim.txt"), "precious");
      EXPECT_FALSE(fs::exists(outside.path() / "planted.txt"));
    }
  }
  // A folder at the name is never removed for a new file.
  TempDir folder;
  fs::create_directory(folder.path() / "sub");
  folder.write("sub/kept.txt", "kept");
  EXPECT_EQ(CreateFileAnew(folder.text() + u"/sub"), -1);
  EXPECT_EQ(CreateStreamAnew(folder.text() + u"/sub"), nullptr);
  EXPECT_EQ(CreateFileAnew(u""), -1);
  EXPECT_EQ(folder.read("sub/kept.txt"), "kept");
}

// Folders on the way to a write: real ones and links that stay inside the chosen root are taken,
// a link that leads out of it (directly, relatively, through another link or nowhere) is refused,
// and nothing is made outside.
TEST(SaveFiles, FoldersOnTheWayStayInsideTheRoot) {
  TempDir top, outside;
  const fs::path root = top.path() / "root";
  fs::create_directories(root / "real/deeper");
  fs::create_directory(outside.path() / "elsewhere");
  fs::create_directory_symlink(outside.path() / "elsewhere", root / "out");
  fs::create_directory_symlink("../../" + outside.path().filename().string() + "/elsewhere",
                               root / "relative_out");
  fs::create_directory_symlink(root / "out", root / "via_link");
  fs::create_directory_symlink(outside.path() / "missing", root / "dangling");
  fs::create_directory_symlink(root / "real", root / "in");
  fs::create_directory_symlink(".", root / "self");
  fs::create_symlink(root / "real", root / "real/deeper/back_up");
  top.write("root/file.txt", "x");
  top.write("rootsibling/x", "x");
  const std::u16string r = top.text() + u"/root";
  const struct {
    std::u16string folder;
    bool inside;
  } cases[] = {
      {r, true},
      {r + u"/", true},
      {r + u"/real/deeper", true},
      {r + u"/new/and/newer", true},
      {r + u"//real//x", true},
      {r + u"/in/x", true},
      {r + u"/self/real", true},
      {r + u"/real/deeper/back_up/x", true},
      {r + u"/out", false},
      {r + u"/out/x/y", false},
      {r + u"/relative_out/x", false},
      {r + u"/via_link/x", false},
      {r + u"/dangling/x", false},
      {r + u"/file.txt/x", false},
      {r + u"/real/../out", false},
      {r + u"/./real", false},
      {top.text() + u"/rootsibling", false},
      {top.text(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.folder));
    EXPECT_EQ(FolderStaysInside(c.folder, r), c.inside);
    EXPECT_EQ(FolderStaysInside(c.folder, r + u"/"), c.inside);
    EXPECT_EQ(DirectoryCreateInside(c.folder, r), c.inside);
    if (c.inside) {
      EXPECT_TRUE(fs::is_directory(TextToUtf8(c.folder)));
    }
  }
  EXPECT_TRUE(fs::is_empty(outside.path() / "elsewhere"));
  EXPECT_FALSE(fs::exists(outside.path() / "missing"));

  // The root itself may be a link (the user's choice); links below it are judged by where the
  // root really is.
  fs::create_directory_symlink(root, top.path() / "root_link");
  const std::u16string linked = top.text() + u"/root_link";
  EXPECT_TRUE(DirectoryCreateInside(linked + u"/in/made", linked));
  EXPECT_TRUE(fs::is_directory(root / "real/made"));
  EXPECT_FALSE(DirectoryCreateInside(linked + u"/out/made", linked));
  // A root that is not there yet is made with its parents.
  EXPECT_TRUE(FolderStaysInside(top.text() + u"/new_root/a", top.text() + u"/new_root"));
  EXPECT_TRUE(DirectoryCreateInside(top.text() + u"/new_root/a", top.text() + u"/new_root"));
  EXPECT_TRUE(fs::is_directory(top.path() / "new_root/a"));
}

// A link inside the root D that leads to a sibling whose name begins with D's ("D-other") leads
// out: the comparison is by whole names, and nothing is made in the sibling.
TEST(SaveFiles, ALinkToASiblingNamedLikeTheRootIsOutside) {
  TempDir top;
  fs::create_directories(top.path() / "D");
  fs::create_directories(top.path() / "D-other");
  fs::create_directory_symlink("../D-other", top.path() / "D/link");
  const std::u16string d = top.text() + u"/D";
  for (const std::u16string& root : {d, d + u"/"}) {
    for (const std::u16string& folder : {d + u"/link", d + u"/link/new"}) {
      SCOPED_TRACE(TextToUtf8(root + u" | " + folder));
      EXPECT_FALSE(FolderStaysInside(folder, root));
      EXPECT_FALSE(DirectoryCreateInside(folder, root));
    }
  }
  EXPECT_TRUE(fs::is_empty(top.path() / "D-other"));
}

// A write that stops half-way (a full disk, here a file size limit) leaves the old file whole
// and no partial file behind.
TEST(SaveFiles, InterruptedWriteKeepsTheOldFile) {
  TempDir dir;
  dir.write("keep.txt", "original");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = SaveBytesToFile(dir.text() + u"/keep.txt", ByteBuffer(64, 'n'));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dir.read("keep.txt"), "original");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Every step of the save failing in turn (as a full disk, a failing disk or a folder that refuses
// files would): the old file stays whole and nothing is left beside it, whatever the test's rights.
TEST(SaveFiles, FailureAtEveryStepKeepsTheOldFile) {
  using FaultGuard = ScopedHook<SaveStep>;
  for (SaveStep step : {SaveStep::kCreate, SaveStep::kWrite, SaveStep::kSync, SaveStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    TempDir dir;
    dir.write("keep.txt", "original");
    {
      FaultGuard fault(SetSaveFault, step);
      EXPECT_EQ(SaveBytesToFile(dir.text() + u"/keep.txt", ByteBuffer{'n', 'e', 'w'}), 0);
      EXPECT_EQ(FileWriteAll(dir.text() + u"/keep.txt", ByteBuffer{'n', 'e', 'w'}), 0);
      EXPECT_EQ(SaveBytesToFile(dir.text() + u"/fresh.txt", ByteBuffer{'n'}), 0);
    }
    EXPECT_EQ(dir.read("keep.txt"), "original");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(SaveBytesToFile(dir.text() + u"/keep.txt", ByteBuffer{'n', 'e', 'w'}), 1);
    EXPECT_EQ(dir.read("keep.txt"), "new");
  }
}

// Downloads are written without the flush to the disk (a failing flush never reaches them), and
// otherwise exactly as the durable save: whole or not at all, nothing left beside.
TEST(SaveFiles, UnsyncedWriteSkipsOnlyTheFlush) {
  using FaultGuard = ScopedHook<SaveStep>;
  TempDir dir;
  dir.write("keep.txt", "original");
  const std::u16string keep = dir.text() + u"/keep.txt";
  {
    FaultGuard fault(SetSaveFault, SaveStep::kSync);
    EXPECT_EQ(FileWriteAll(keep, ByteBuffer{'n'}), 0);
    EXPECT_EQ(FileWriteAllUnsynced(keep, ByteBuffer{'n', 'e', 'w'}), 1);
  }
  EXPECT_EQ(dir.read("keep.txt"), "new");
  for (SaveStep step : {SaveStep::kCreate, SaveStep::kWrite, SaveStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    FaultGuard fault(SetSaveFault, step);
    EXPECT_EQ(FileWriteAllUnsynced(keep, ByteBuffer{'x'}), 0);
    EXPECT_EQ(FileWriteAllUnsynced(dir.text() + u"/fresh.txt", ByteBuffer{'x'}), 0);
  }
  EXPECT_EQ(dir.read("keep.txt"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(FileWriteAllUnsynced(dir.text() + u"/no/folder.bin", ByteBuffer{1}), 0);
  EXPECT_EQ(FileWriteAllUnsynced(u"", ByteBuffer{1}), 0);
}

// The new file takes the old one's permission bits (a private file stays private); a new file gets
// the usual bits under the process's mask.
TEST(SaveFiles, ReplacedFileKeepsItsPermissions) {
  TempDir dir;
  struct Case {
    const char* name;
    fs::perms before, after;
  } cases[] = {
      {"owner only", fs::perms::owner_read | fs::perms::owner_write,
       fs::perms::owner_read | fs::perms::owner_write},
      {"group reads", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
      {"execute bit dropped", fs::perms::owner_all | fs::perms::others_read,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("file.txt", "old");
    fs::permissions(dir.path() / "file.txt", c.before);
    EXPECT_EQ(SaveBytesToFile(dir.text() + u"/file.txt", ByteBuffer{'x'}), 1);
    EXPECT_EQ(fs::status(dir.path() / "file.txt").permissions(), c.after);
    fs::remove(dir.path() / "file.txt");
  }
  const mode_t mask = umask(022);
  EXPECT_EQ(SaveBytesToFile(dir.text() + u"/new.txt", ByteBuffer{'x'}), 1);
  umask(mask);
  EXPECT_EQ(fs::status(dir.path() / "new.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST(SaveFiles, FailureKeepsTheOldFile) {
  TempDir dir;
  // A folder that cannot be created: its would-be parent is a regular file.
  dir.write("plain", "data");
  EXPECT_EQ(SaveBytesToFile(dir.text() + u"/plain/sub/x.bin", ByteBuffer{1}), 0);
  EXPECT_EQ(dir.read("plain"), "data");

  dir.write("locked/keep.txt", "original");
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // Root ignores permission bits; only a folder that really refuses files proves anything.
  if (access((dir.path() / "locked").c_str(), W_OK) == 0)
    GTEST_SKIP() << "running with rights that ignore folder permissions";
  EXPECT_EQ(SaveBytesToFile(dir.text() + u"/locked/keep.txt", ByteBuffer{'n', 'e', 'w'}), 0);
  EXPECT_EQ(dir.read("locked/keep.txt"), "original");
  // A read-only file in a writable folder is not replaced either.
  dir.write("readonly.txt", "original");
  fs::permissions(dir.path() / "readonly.txt", fs::perms::owner_read);
  EXPECT_EQ(SaveBytesToFile(dir.text() + u"/readonly.txt", ByteBuffer{'n', 'e', 'w'}), 0);
  EXPECT_EQ(dir.read("readonly.txt"), "original");
}

TEST(FileReading, PipesFoldersAndFilesBeyondMemoryFail) {
  TempDir dir;
  // A pipe with no writer would block a plain open for ever.
  for (std::u16string path : {U(dir.fifo("pipe").string()), dir.text()}) {
    SCOPED_TRACE(TextToUtf8(path));
    bool ok = true;
    EXPECT_TRUE(FileReadAll(path, &ok).empty());
    EXPECT_FALSE(ok);
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need more address space than the limit below allows";
#else
  // A sparse 64 GiB file read under an 8 GiB address-space limit: the allocation fails.
  fs::path huge = dir.write("huge.bin", "");
  std::error_code error;
  fs::resize_file(huge, std::uintmax_t{1} << 36, error);
  if (error) GTEST_SKIP() << "no sparse files here";
  std::u16string path = dir.text() + u"/huge.bin";
  auto readUnderLimit = [&path] {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t{1} << 33;
    setrlimit(RLIMIT_AS, &limit);
    bool ok = true;
    ByteBuffer bytes = FileReadAll(path, &ok);
    std::_Exit(!ok && bytes.empty() ? 0 : 1);
  };
  EXPECT_EXIT(readUnderLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(FolderListing, PatternsHiddenNamesAndMissingFolders) {
  TempDir dir;
  dir.write("photo.JPG", "1");
  dir.write("page.html", "2");
  dir.write(".hidden.html", "3");
  dir.write("notes.txt", "4");
  dir.write("sub/x", "");
  dir.write(".secret/y", "");
  std::u16string folder = dir.text();

  rg_DorvaneWenBenShuZuLei out;
  // Two patterns matching one file list it once.
  EXPECT_EQ(ListFilesByPatterns(folder, u" *.jpg | p*.* |*.html", out, 0), 3);
  EXPECT_EQ(Items(out),
            (std::vector<std::u16string>{folder + u"/.hidden.html", folder + u"/page.html",
                                         folder + u"/photo.JPG"}));
  EXPECT_EQ(ListFilesByPatterns(folder, u"*.*", out, 1), 1);
  EXPECT_EQ(Items(out), (std::vector<std::u16string>{folder + u"/sub"}));
  EXPECT_EQ(ListFilesByPatterns(folder, u"????s.txt", out, 0), 1);

  // An empty folder text leaves the output alone; blank patterns only clear it.
  EXPECT_EQ(ListFilesByPatterns(u"", u"*.*", out, 0), 0);
  EXPECT_EQ(out.index.size(), 8u);
  EXPECT_EQ(ListFilesByPatterns(folder, u" | |", out, 0), 0);
  EXPECT_TRUE(out.index.empty());
  EXPECT_EQ(ListFilesByPatterns(folder + u"/missing", u"*.*", out, 0), 0);
  EXPECT_EQ(ListFileNames(folder + u"/missing", u"*", out, 0, nullptr), 0);

  EXPECT_EQ(HasSubdirectories(folder), 1);
  EXPECT_EQ(HasSubdirectories(folder + u"/sub"), 0);
  EXPECT_EQ(HasSubdirectories(folder + u"/missing"), 0);
}

TEST(ByteSearch, BackwardWithCheckedEnd) {
  ByteBuffer bytes{'a', 'b', 'a', 'b', 'c'};
  ByteBuffer ab{'a', 'b'};
  EXPECT_EQ(ByteBufferFindLastChecked(bytes, ab, -1), -1);
  EXPECT_EQ(ByteBufferFindLastChecked(bytes, ab, 100), 2);
  EXPECT_EQ(ByteBufferFindLastChecked(bytes, ab, 3), 0);
  EXPECT_EQ(ByteBufferFindLastChecked(bytes, ab, 4), 2);
  EXPECT_EQ(ByteBufferFindLastChecked(bytes, ab, 1), -1);
  EXPECT_EQ(ByteBufferFindLastChecked(bytes, ByteBuffer{}, 5), -1);
}

TEST(Keys, AskedThroughThePlatformKeyState) {
  ScopedHook keys(SetKeyStateSource, [](int key) { return key == 17; });
  EXPECT_EQ(IsKeyDown(17), 1);
  EXPECT_EQ(IsKeyDown(16), 0);
}

// A tree with a hidden folder and a link back to its own root.
class DroppedPaths : public ::testing::Test {
 protected:
  ScopedMessageBoxHandler boxes_{
      SetMessageBoxHandler,
      [this](const std::u16string& text, int flags, const std::u16string& caption, WindowHandle) {
        ++questions_;
        EXPECT_EQ(flags, 35);
        EXPECT_EQ(caption, u"信息:");
        EXPECT_EQ(text.substr(0, 9), u"你的拖放中存在目录");
        return answer_;
      }};
  ScopedHook<MainWindowCreatedHook> mainWindow_{SetMainWindowCreatedHook, [] { return true; }};
  ScopedHook<TitleTipHook> tips_hook_{
      SetTitleCountdownTipHook,
      [this](const std::u16string& tip, const std::u16string&) { tips_.push_back(tip); }};
  ScopedKeyStateSource keys_{SetKeyStateSource, nullptr};

  void SetUp() override {
    dir_.write("one.txt", "");
    dir_.write("two.jpg", "");
    dir_.write("tree/a.txt", "");
    dir_.write("tree/sub/b.txt", "");
    dir_.write("tree/sub/deep/c.txt", "");
    dir_.write("tree/.hidden/h.txt", "");
    fs::create_directory_symlink(dir_.path() / "tree", dir_.path() / "tree/sub/loop");
  }
  std::u16string P(const std::u16string& relative) { return dir_.text() + u"/" + relative; }
  std::u16string Drop(std::vector<std::u16string> paths) {
    return DroppedPathsToText(paths, u"*.*", 0);
  }

  TempDir dir_;
  int answer_ = 7;
  int questions_ = 0;
  std::vector<std::u16string> tips_;
};

TEST_F(DroppedPaths, WholeTreeWithoutFollowingLinks) {
  answer_ = 7;  // No: the whole tree
  std::u16string text = Drop({P(u"one.txt"), P(u"two.jpg"), P(u"tree")});
  EXPECT_EQ(text, P(u"one.txt") + u"\r\n" + P(u"two.jpg") + u"\r\n" + P(u"tree/a.txt") + u"\r\n" +
                      P(u"tree/sub/b.txt") + u"\r\n" + P(u"tree/sub/deep/c.txt"));
  EXPECT_EQ(questions_, 1);
  ASSERT_FALSE(tips_.empty());
  EXPECT_EQ(tips_.front(), u"正在读取子目录：" + P(u"tree"));
  EXPECT_EQ(tips_.back(), u"");  // the title is restored
}

TEST_F(DroppedPaths, AnswersAskedOnceAndMissingPathsSkipped) {
  answer_ = 6;  // Yes: files directly inside
  EXPECT_EQ(Drop({P(u"one.txt"), P(u"tree"), P(u"tree/sub"), P(u"gone")}),
            P(u"one.txt") + u"\r\n" + P(u"tree/a.txt") + u"\r\n" + P(u"tree/sub/b.txt"));
  EXPECT_EQ(questions_, 1);
  EXPECT_TRUE(tips_.empty());

  answer_ = 2;  // Cancel: folders give nothing
  questions_ = 0;
  EXPECT_EQ(Drop({P(u"tree"), P(u"one.txt"), P(u"two.jpg")}),
            P(u"one.txt") + u"\r\n" + P(u"two.jpg"));
  EXPECT_EQ(questions_, 1);

  questions_ = 0;
  EXPECT_EQ(Drop({P(u"gone"), P(u"one.txt")}), P(u"one.txt"));
  EXPECT_EQ(questions_, 0);
}

TEST_F(DroppedPaths, CtrlGivesBareNames) {
  keys_.Set([](int key) { return key == 17; });
  answer_ = 6;
  EXPECT_EQ(Drop({P(u"two.jpg"), P(u"tree/sub")}), u"two\r\nb");
}

TEST(UiHooks, UnsetHooksMeanNoMainWindow) {
  EXPECT_FALSE(MainWindowCreated());
  CallShowTitleCountdownTip(u"tip", u"3");  // nothing to call: no effect, no crash
}

TEST(FileWriter, CopiesShareOneFile) {
  TempDir dir;
  rg_DorvaneWenJianDouXieLei writer;
  EXPECT_FALSE(writer.WriteBytes(ByteBuffer{'x'}));
  EXPECT_FALSE(writer.OpenForWriting(u""));
  ASSERT_TRUE(writer.OpenForWriting(dir.text() + u"/out.txt"));
  rg_DorvaneWenJianDouXieLei copy = writer;
  EXPECT_TRUE(copy == writer);
  EXPECT_TRUE(writer.WriteBytes(ByteBuffer{'a'}));
  EXPECT_TRUE(copy.WriteBytes(ByteBuffer{'b'}));
  EXPECT_TRUE(copy.WriteBytes(ByteBuffer{}));
  copy.Close();
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(dir.read("out.txt"), "ab");
  copy.Reset();
  EXPECT_FALSE(copy == writer);
  EXPECT_FALSE(writer.OpenForWriting(dir.text() + u"/no/such/folder/x"));
}

}  // namespace
