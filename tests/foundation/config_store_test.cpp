/*
 * Tests the configuration store built on rg_DorvaneNeiCunPeiZhiJiLei objects. LoadConfigFile reads
 * a file into an object and keeps its path. ConfigSetValue, ConfigGetValue, GlobalConfigListKeys
 * and GlobalConfigDelete edit and query the sections in memory. SaveConfigFile writes the
 * canonical text as FF FE plus UTF-16LE: CR LF lines, sections and keys sorted by code unit,
 * sections without keys dropped. Saving skips the write when the content matches a digest the
 * object holds, and a failed save leaves that digest alone, so a later call writes again.
 */
#include "foundation/config_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/digests.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The file's bytes for a text: FF FE and UTF-16LE.
std::string FileBytes(const std::u16string& text, bool bom = true) {
  // The mark is added only when bom is true. Each code unit then goes out low byte first, so u"["
  // becomes 5B 00 and a CJK character gives two non-zero bytes.
  std::string bytes = bom ? std::string("\xFF\xFE") : std::string();
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Converts a filesystem path into the text form the store's functions take, going through
// p.string() and Utf8ToText.
std::u16string PathText(const fs::path& p) { return Utf8ToText(p.string()); }

// Returns the canonical text ConfigToText builds, so the reading cases can compare parsed content
// without going through a saved file.
std::u16string TextOf(rg_DorvaneNeiCunPeiZhiJiLei& config) {
  std::u16string text;
  ConfigToText(config, text);
  return text;
}

// Every case reuses in.ini in the same folder, so each write overwrites the previous case. A
// failed load is reported, but whatever text the object holds is still returned.
std::u16string LoadText(const TempDir& dir, const std::string& bytes) {
  rg_DorvaneNeiCunPeiZhiJiLei config;
  EXPECT_TRUE(LoadConfigFile(config, PathText(dir.write("in.ini", bytes)), 0));
  return TextOf(config);
}

TEST(ConfigStore, SavesExactBytesInOrdinalOrder) {
  TempDir dir;
  // The file name is not ASCII, so it must survive the trip from text to the file system and back
  // into dir.read.
  const std::u16string path = dir.text() + u"/软件配置.ini";
  rg_DorvaneNeiCunPeiZhiJiLei config;
  ASSERT_TRUE(LoadConfigFile(config, path, 0));  // missing file: empty configuration
  ConfigSetValue(config, u"主窗口", u"左边", u"10");
  // An empty path argument saves to the path remembered by LoadConfigFile.
  ASSERT_TRUE(SaveConfigFile(config, u""));
  // One section with one key: the mark, then every line, the last included, ends in CR LF.
  EXPECT_EQ(dir.read("软件配置.ini"), FileBytes(u"[主窗口]\r\n左边=10\r\n"));

  // Sections and keys by UTF-16 code units, not by insertion: "B" < "a" < "ab".
  ConfigSetValue(config, u"ab", u"x", u"1");
  // Insertion order is deliberately scrambled, so the sorted output below cannot come from the
  // order of the calls.
  ConfigSetValue(config, u"a", u"b", u"2");
  ConfigSetValue(config, u"a", u"B", u"3");
  ConfigSetValue(config, u"a", u"", u"4");
  ConfigSetValue(config, u"B", u"k", u"5");
  ConfigSetValue(config, u"a", u"b", u"6");  // replaces
  ASSERT_TRUE(SaveConfigFile(config, u""));
  // Inside [a], the empty key sorts first, then "B" (0x42), then "b" (0x61). The CJK section sorts
  // after all the ASCII names.
  EXPECT_EQ(
      dir.read("软件配置.ini"),
      FileBytes(
          u"[B]\r\nk=5\r\n[a]\r\n=4\r\nB=3\r\nb=6\r\n[ab]\r\nx=1\r\n[主窗口]\r\n左边=10\r\n"));
  // ConfigGetValue returns the default both when the key is missing and when the whole section is
  // missing.
  EXPECT_EQ(ConfigGetValue(config, u"a", u"b", u"d"), u"6");
  EXPECT_EQ(ConfigGetValue(config, u"a", u"zz", u"d"), u"d");
  EXPECT_EQ(ConfigGetValue(config, u"none", u"b", u"d"), u"d");
}

TEST(ConfigStore, UnchangedContentIsNotRewritten) {
  TempDir dir;
  const std::u16string path = dir.text() + u"/c.ini";
  {
    // Missing file, no change: the digest of no bytes equals that of the empty text.
    rg_DorvaneNeiCunPeiZhiJiLei config;
    // The load result is not checked here. A missing file still leaves an empty object with the
    // path remembered.
    LoadConfigFile(config, path, 0);
    EXPECT_TRUE(SaveConfigFile(config, u""));
    // The empty content matches the recorded digest, so the save succeeds without creating the
    // file.
    EXPECT_FALSE(fs::exists(dir.path() / "c.ini"));
  }
  dir.write("c.ini", FileBytes(u"[s]\r\nk=v\r\n"));
  rg_DorvaneNeiCunPeiZhiJiLei config;
  LoadConfigFile(config, path, 0);
  // The digest is SHA-1 over the UTF-16LE text without the FF FE mark: the expected buffer lists
  // each character followed by a zero byte.
  EXPECT_EQ(config.Digest(), Sha1HexText(ByteBuffer{'[', 0, 's', 0, ']', 0, '\r', 0, '\n', 0,
                                                    'k', 0, '=', 0, 'v', 0, '\r', 0, '\n', 0}));
  // Deleting the file does not touch the digest held in memory. The next save still sees unchanged
  // content and writes nothing, because the check compares against the object, not the disk.
  fs::remove(dir.path() / "c.ini");
  EXPECT_TRUE(SaveConfigFile(config, u""));
  EXPECT_FALSE(fs::exists(dir.path() / "c.ini"));
  // Changing one value changes the content, so this save must write the file again.
  ConfigSetValue(config, u"s", u"k", u"w");
  EXPECT_TRUE(SaveConfigFile(config, u""));
  EXPECT_EQ(dir.read("c.ini"), FileBytes(u"[s]\r\nk=w\r\n"));
}

TEST(ConfigStore, ReadingRules) {
  TempDir dir;
  struct Case {
    const char* name;
    std::u16string file;
    std::u16string expected;  // canonical text after loading
  };
  // Each case shows one parsing rule. The expected text is sorted, which explains the order: "[x"
  // (0x5B) comes before "k", and " [t]" before " k ". The U+0000 case passes an explicit length of
  // 21 so that the embedded zero stays in the string.
  const Case cases[] = {
      {"CR LF", u"[s]\r\na=1\r\nb=2\r\n", u"[s]\r\na=1\r\nb=2\r\n"},
      {"LF only", u"[s]\na=1\nb=2", u"[s]\r\na=1\r\nb=2\r\n"},
      {"CR only", u"[s]\ra=1\rb=2\r", u"[s]\r\na=1\r\nb=2\r\n"},
      {"lone CR and LF stay inside CR LF lines", u"[s]\r\na=1\r2\nb\r\n", u"[s]\r\na=1\r2\nb\r\n"},
      {"duplicate headers merge, last value wins", u"[s]\r\na=1\r\n[t]\r\nx=0\r\n[s]\r\na=2\r\nb=3",
       u"[s]\r\na=2\r\nb=3\r\n[t]\r\nx=0\r\n"},
      {"lines before the first header and without = are dropped",
       u"a=0\r\n\r\n[s]\r\nnothing\r\n\r\nk=v\r\n", u"[s]\r\nk=v\r\n"},
      {"empty key, second = kept in value", u"[s]\r\n=e\r\na=b=c\r\n", u"[s]\r\n=e\r\na=b=c\r\n"},
      {"[] is the empty name; [x without ] is a key line", u"[]\r\nk=1\r\n[x=2\r\n",
       u"[]\r\n[x=2\r\nk=1\r\n"},
      {"blanks are kept; a blank before [ makes no header", u"[s]\r\n k = v \r\n [t]=1\r\n",
       u"[s]\r\n [t]=1\r\n k = v \r\n"},
      {"brackets and = inside a section name", u"[a]b=c]\r\nk=1\r\n", u"[a]b=c]\r\nk=1\r\n"},
      {"header without keys is not written", u"[empty]\r\n", u""},
      {"U+0000 ends the text", std::u16string(u"[s]\r\na=1\r\n\0[t]\r\nb=2\r\n", 21),
       u"[s]\r\na=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is loaded both with and without the mark, and both loads must give the same
    // canonical text.
    EXPECT_EQ(LoadText(dir, FileBytes(c.file)), c.expected);
    EXPECT_EQ(LoadText(dir, FileBytes(c.file, false)), c.expected);  // no byte-order mark
  }
}

TEST(ConfigStore, NonCanonicalFilesAreRewrittenByTheFirstSave) {
  TempDir dir;
  const std::u16string path = dir.text() + u"/c.ini";
  struct Case {
    const char* name;
    std::string bytes;
    std::string saved;
  };
  // In each file the bytes differ from the canonical form, so the first save must write even
  // though nothing was set. A header with no keys leaves a file that holds only the mark.
  const Case cases[] = {
      {"no byte-order mark", FileBytes(u"[s]\r\nk=v\r\n", false), FileBytes(u"[s]\r\nk=v\r\n")},
      {"LF only", FileBytes(u"[s]\nk=v\n"), FileBytes(u"[s]\r\nk=v\r\n")},
      {"U+0000", FileBytes(std::u16string(u"[s]\r\nk=v\r\n\0x", 12)), FileBytes(u"[s]\r\nk=v\r\n")},
      {"header only", FileBytes(u"[s]\r\n"), "\xFF\xFE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object loads each case from the same c.ini, so no digest carries over between cases.
    dir.write("c.ini", c.bytes);
    rg_DorvaneNeiCunPeiZhiJiLei config;
    LoadConfigFile(config, path, 0);
    EXPECT_TRUE(SaveConfigFile(config, u""));
    EXPECT_EQ(dir.read("c.ini"), c.saved);
  }
}

TEST(ConfigStore, ConvertingLoadReadsOtherEncodings) {
  TempDir dir;
  rg_DorvaneNeiCunPeiZhiJiLei config;
  // UTF-8 with its byte-order mark.
  const std::u16string path =
      PathText(dir.write("u8.ini", "\xEF\xBB\xBF[\xE8\xAE\xBE]\r\nk=\xE5\x80\xBC\r\n"));
  // Mode 1 makes the load detect and convert other encodings, here UTF-8 with its mark.
  LoadConfigFile(config, path, 1);
  EXPECT_EQ(ConfigGetValue(config, u"设", u"k", u""), u"值");
  // A file already in the store's own UTF-16LE form with mark also loads under mode 1.
  LoadConfigFile(config, PathText(dir.write("u16.ini", FileBytes(u"[s]\r\nk=v\r\n"))), 1);
  EXPECT_EQ(ConfigGetValue(config, u"s", u"k", u""), u"v");
}

TEST(ConfigStore, FailedSaveKeepsOldFileAndIsRetried) {
  TempDir dir;
  rg_DorvaneNeiCunPeiZhiJiLei config;
  // No path at all.
  ConfigSetValue(config, u"s", u"k", u"v");
  // A fresh object has no remembered path, so an empty path argument leaves nowhere to write and
  // the save fails.
  EXPECT_FALSE(SaveConfigFile(config, u""));

  // A target whose folder is a regular file cannot be written, even by root.
  dir.write("blocker", "x");
  const std::u16string blocked = dir.text() + u"/blocker/c.ini";
  // The unreadable path is still remembered as the save target, as the saves below show.
  LoadConfigFile(config, blocked, 0);
  ConfigSetValue(config, u"s", u"k", u"v");
  EXPECT_FALSE(SaveConfigFile(config, u""));
  EXPECT_FALSE(SaveConfigFile(config, u""));  // still not recorded as saved
  fs::remove(dir.path() / "blocker");
  // With the blocking file gone, the save creates the missing blocker folder and writes the
  // pending content.
  EXPECT_TRUE(SaveConfigFile(config, u""));
  EXPECT_EQ(dir.read("blocker/c.ini"), FileBytes(u"[s]\r\nk=v\r\n"));
  // The content is now recorded as saved, so a repeated save succeeds.
  EXPECT_TRUE(SaveConfigFile(config, u""));

  // A target that is a folder fails and keeps what was there.
  fs::create_directories(dir.path() / "folder.ini" / "inside");
  rg_DorvaneNeiCunPeiZhiJiLei other;
  ConfigSetValue(other, u"s", u"k", u"v");
  // Saving over a directory fails, and the folder's contents stay in place.
  EXPECT_FALSE(SaveConfigFile(other, dir.text() + u"/folder.ini"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder.ini" / "inside"));
  // An explicit path writes there once the content is new to this object.
  EXPECT_TRUE(SaveConfigFile(other, dir.text() + u"/other.ini"));
  EXPECT_EQ(dir.read("other.ini"), FileBytes(u"[s]\r\nk=v\r\n"));
}

TEST(ConfigStore, ListAndDeleteKeys) {
  rg_DorvaneNeiCunPeiZhiJiLei config;
  ConfigSetValue(config, u"收藏夹", u"名称1", u"a");
  ConfigSetValue(config, u"收藏夹", u"路径1", u"b");
  ConfigSetValue(config, u"收藏夹", u"名称2", u"c");
  ConfigSetValue(config, u"B", u"名称1", u"d");
  ConfigSetValue(config, u"其他", u"", u"e");
  std::vector<std::u16string> keys;
  // Empty filters match everything. The return value is the count, and keys receives the names.
  EXPECT_EQ(GlobalConfigListKeys(config, keys, u"", u"", u"", u"", u""), 5);
  // Sections in name order (B, 其他 U+5176, 收藏夹 U+6536), keys in key order.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"名称1", u"", u"名称1", u"名称2", u"路径1"}));
  // The third argument picks an exact section. The first requires a substring in the key, and the
  // second excludes keys containing its text, which drops 名称2 and leaves 名称1 of 收藏夹.
  EXPECT_EQ(GlobalConfigListKeys(config, keys, u"名称", u"2", u"收藏夹", u"", u""), 1);
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"名称1"}));
  // The fourth argument keeps sections whose names contain 藏, which gives 名称1 and 名称2 of 收藏夹.
  EXPECT_EQ(GlobalConfigListKeys(config, keys, u"名称", u"", u"", u"藏", u""), 2);
  // The fifth argument drops such sections, which leaves only 名称1 of B.
  EXPECT_EQ(GlobalConfigListKeys(config, keys, u"名称", u"", u"", u"", u"藏"), 1);
  EXPECT_EQ(GlobalConfigListKeys(config, keys, u"x", u"", u"", u"", u""), 0);  // "" has no "x"
  EXPECT_EQ(GlobalConfigListKeys(config, keys, u"", u"", u"b", u"", u""), 0);  // exact, cased

  // Return codes: 1 when the section is missing, 2 when the key is missing, 0 when something was
  // deleted.
  EXPECT_EQ(GlobalConfigDelete(config, u"无", u"k"), 1);
  EXPECT_EQ(GlobalConfigDelete(config, u"收藏夹", u"无"), 2);
  EXPECT_EQ(GlobalConfigDelete(config, u"收藏夹", u"名称2"), 0);
  // An empty key removes the whole section, so the same call a second time finds no section and
  // returns 1.
  EXPECT_EQ(GlobalConfigDelete(config, u"B", u""), 0);
  EXPECT_EQ(GlobalConfigDelete(config, u"B", u""), 1);
  EXPECT_EQ(TextOf(config), u"[其他]\r\n=e\r\n[收藏夹]\r\n名称1=a\r\n路径1=b\r\n");
  ConfigSetValue(config, u"B", u"new", u"1");  // a new section of that name
  // The recreated section starts empty, and the key deleted earlier does not come back.
  EXPECT_EQ(ConfigGetValue(config, u"B", u"名称1", u"gone"), u"gone");
  EXPECT_EQ(TextOf(config).substr(0, 12), u"[B]\r\nnew=1\r\n");

  // The global forms work on the one global object.
  ScopedHook<rg_DorvaneNeiCunPeiZhiJiLei*> globalConfig(SetGlobalConfigObject, nullptr);
  EXPECT_EQ(GlobalConfigListKeys(keys, u"", u"", u"", u"", u""), 0);
  EXPECT_EQ(GlobalConfigDelete(u"B", u""), 1);
  // Once the hook points at config, the global forms act on it: B's one key is listed and then
  // deleted.
  globalConfig.Set(&config);
  EXPECT_EQ(GlobalConfigListKeys(keys, u"", u"", u"B", u"", u""), 1);
  EXPECT_EQ(GlobalConfigDelete(u"B", u"new"), 0);
}

TEST(ConfigStore, EqualOnlyToItself) {
  rg_DorvaneNeiCunPeiZhiJiLei a, b;
  // Equality is identity here: two fresh objects with the same empty content still compare
  // unequal.
  EXPECT_TRUE(a == a);
  EXPECT_FALSE(a == b);
}

}  // namespace
