#include "foundation/config_items.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The change hash the stored format used to decide whether a long text must be written.
uint32_t OldChangeHash(const std::string& bytes) {
  uint32_t h = static_cast<uint32_t>(bytes.size());
  size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    uint32_t w = 0;
    for (int k = 3; k >= 0; --k) w = (w << 8) | static_cast<uint8_t>(bytes[i + k]);
    h = h * 5 + w;
  }
  for (; i < bytes.size(); ++i) h = h * 5 + static_cast<uint8_t>(bytes[i]);
  return h & 0x7FFFFFFF;
}

class ConfigItems : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadConfigFile(config, dir.text() + u"/软件配置.ini", 0);
    config.currentSection = u"面板";
  }
  std::string ReadLong(const std::string& name) { return dir.read("ini/" + name); }
  bool LongExists(const std::string& name) { return fs::exists(dir.path() / "ini" / name); }

  TempDir dir;
  rg_DorvanePeiZhiLei config;
};

TEST_F(ConfigItems, TypedValuesAreStoredAndReadBack) {
  std::u16string out;
  EXPECT_TRUE(ConfigSetText(config, u"地址", u"一\r\n二\r三\n"));
  EXPECT_EQ(ConfigGetValue(config, u"面板", u"地址", u""), u"一\x1E二\r三\n");
  EXPECT_TRUE(ConfigGetText(config, out, u"地址", u"默认"));
  EXPECT_EQ(out, u"一\r\n二\r三\n");
  ConfigSetValue(config, u"面板", u"手写",
                 u"a\x1E\x1E"
                 u"b");
  ConfigGetText(config, out, u"手写", u"");
  EXPECT_EQ(out, u"a\r\n\r\nb");
  EXPECT_FALSE(ConfigGetText(config, out, u"无", u"x\x1Ey"));
  EXPECT_EQ(out, u"x\r\ny");

  EXPECT_TRUE(ConfigSetInt(config, u"线程数", -25));
  EXPECT_EQ(ConfigGetValue(config, u"面板", u"线程数", u""), u"-25");
  EXPECT_EQ(ConfigGetInt(config, u"无", 7), 7);
  EXPECT_TRUE(ConfigSetBool(config, u"开关", true));
  EXPECT_EQ(ConfigGetValue(config, u"面板", u"开关", u""), u"真");
  EXPECT_TRUE(ConfigGetBool(config, u"开关", false));
  ConfigSetBool(config, u"开关", false);
  EXPECT_EQ(ConfigGetValue(config, u"面板", u"开关", u""), u"假");
  EXPECT_TRUE(ConfigGetBool(config, u"无", true));

  struct IntCase {
    std::u16string stored;
    int expected;
  };
  const IntCase ints[] = {{u"42abc", 42},
                          {u"abc", 0},
                          {u"  -17", -17},
                          {u"+8", 8},
                          {u"", 0},
                          {u"- 3", 0},
                          {u"99999999999", 2147483647},
                          {u"-99999999999", -2147483647 - 1},
                          {u"\t12 3", 12}};
  for (const auto& c : ints) {
    SCOPED_TRACE("\"" + TextToUtf8(c.stored) + "\"");
    ConfigSetValue(config, u"面板", u"n", c.stored);
    EXPECT_EQ(ConfigGetInt(config, u"n", 5), c.expected);
  }
  for (const auto& stored : {u"1", u"true", u"真 ", u""}) {
    SCOPED_TRACE("\"" + TextToUtf8(stored) + "\"");
    ConfigSetValue(config, u"面板", u"b", stored);
    EXPECT_FALSE(ConfigGetBool(config, u"b", true));
  }
}

TEST_F(ConfigItems, EmptyCurrentSectionIsTheSectionWithTheEmptyName) {
  config.currentSection.clear();
  ConfigSetInt(config, u"k", 1);
  ASSERT_TRUE(SaveConfigFile(config, u""));
  std::string expected = "\xFF\xFE" + Utf16Le(u"[]\r\nk=1\r\n");
  EXPECT_EQ(dir.read("软件配置.ini"), expected);
}

// The settings file and its long texts are the user's own: where the user made them links (to a
// shared folder, say), a save writes the files they name and the links stay.
TEST_F(ConfigItems, SettingsFilesKeepTheUsersLinks) {
  TempDir shared;
  shared.write("软件配置.ini", "");
  shared.write("long", "");
  fs::create_symlink(shared.path() / "软件配置.ini", dir.path() / "软件配置.ini");
  fs::create_directory(dir.path() / "ini");
  fs::create_symlink(shared.path() / "long", dir.path() / "ini" / "[面板]列表");
  ConfigSetInt(config, u"k", 1);
  ASSERT_TRUE(SaveConfigFile(config, u""));
  EXPECT_TRUE(LongTextSet(config, u"列表", u"a"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "软件配置.ini"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "ini" / "[面板]列表"));
  EXPECT_EQ(shared.read("软件配置.ini"), "\xFF\xFE" + Utf16Le(u"[面板]\r\nk=1\r\n"));
  EXPECT_EQ(shared.read("long"), Utf16Le(u"a"));
}

TEST_F(ConfigItems, LongTextsLiveInTheIniFolder) {
  std::u16string out;
  // Missing file: the default, and saving that same default writes nothing.
  EXPECT_FALSE(LongTextGet(config, out, u"列表", u"默认\r\n文本"));
  EXPECT_EQ(out, u"默认\r\n文本");
  EXPECT_TRUE(LongTextSet(config, u"列表", u"默认\r\n文本"));
  EXPECT_FALSE(LongExists("[面板]列表"));

  // Line breaks are stored unchanged, without mark or terminator.
  EXPECT_TRUE(LongTextSet(config, u"列表", u"a\r\nb"));
  EXPECT_EQ(ReadLong("[面板]列表"), Utf16Le(u"a\r\nb"));
  EXPECT_TRUE(LongTextGet(config, out, u"列表", u"默认"));
  EXPECT_EQ(out, u"a\r\nb");

  // An existing empty file reads as the empty text, not the default; the empty text is always
  // written.
  dir.write("ini/[面板]空", "");
  EXPECT_TRUE(LongTextGet(config, out, u"空", u"默认"));
  EXPECT_EQ(out, u"");
  fs::remove(dir.path() / "ini" / "[面板]空");
  EXPECT_TRUE(LongTextSet(config, u"空", u""));
  EXPECT_TRUE(LongExists("[面板]空"));
  EXPECT_EQ(ReadLong("[面板]空"), "");

  // A U+0000 ends the text read.
  dir.write("ini/[面板]零", Utf16Le(std::u16string(u"ab\0cd", 5)));
  LongTextGet(config, out, u"零", u"");
  EXPECT_EQ(out, u"ab");
}

TEST_F(ConfigItems, AnEditThatCollidesWithTheOldChangeHashIsWritten) {
  // Two different texts of equal length whose old 31-bit change hashes agree: the bytes differ
  // only in bit 31 of one 32-bit word, which the hash masks off.
  const std::u16string before = u"ab";
  const std::u16string after = std::u16string(u"a") + static_cast<char16_t>(u'b' ^ 0x8000);
  ASSERT_NE(before, after);
  ASSERT_EQ(OldChangeHash(Utf16Le(before)), OldChangeHash(Utf16Le(after)));
  std::u16string out;
  ASSERT_TRUE(LongTextSet(config, u"k", before));
  ASSERT_TRUE(LongTextGet(config, out, u"k", u""));
  EXPECT_TRUE(LongTextSet(config, u"k", after));
  EXPECT_EQ(ReadLong("[面板]k"), Utf16Le(after));
}

TEST_F(ConfigItems, FailedLongTextWriteIsRetried) {
  dir.write("ini", "a file where the folder should be");
  EXPECT_FALSE(LongTextSet(config, u"k", u"text"));
  EXPECT_FALSE(LongTextSet(config, u"k", u"text"));
  fs::remove(dir.path() / "ini");
  EXPECT_TRUE(LongTextSet(config, u"k", u"text"));
  EXPECT_EQ(ReadLong("[面板]k"), Utf16Le(u"text"));
}

TEST_F(ConfigItems, LongTextNamesAndPlaces) {
  EXPECT_EQ(LongTextFilePath(config, u"k"), dir.text() + u"/ini/[面板]k");
  // Another configuration file's title goes in front of the name.
  rg_DorvanePeiZhiLei other;
  LoadConfigFile(other, dir.text() + u"/sub/设置.v2.ini", 0);
  other.currentSection = u"s";
  EXPECT_EQ(LongTextFilePath(other, u"k"), dir.text() + u"/sub/ini/设置.v2[s]k");
  EXPECT_TRUE(LongTextSet(other, u"k", u"x"));
  EXPECT_EQ(dir.read("sub/ini/设置.v2[s]k"), Utf16Le(u"x"));

  // A name that would leave the ini folder is no valid file name.
  std::u16string out;
  config.currentSection = u"../..";
  EXPECT_EQ(LongTextFilePath(config, u"k"), u"");
  EXPECT_FALSE(LongTextSet(config, u"k", u"x"));
  EXPECT_FALSE(LongTextGet(config, out, u"k", u"d"));
  EXPECT_EQ(out, u"d");
  // Nothing loaded: no folder to write in.
  rg_DorvanePeiZhiLei empty;
  EXPECT_FALSE(LongTextSet(empty, u"k", u"x"));
}

TEST_F(ConfigItems, LongTextRecordsSurviveAReload) {
  std::u16string out;
  ASSERT_TRUE(LongTextSet(config, u"k", u"same"));
  fs::remove(dir.path() / "ini" / "[面板]k");
  LoadConfigFile(config, dir.text() + u"/软件配置.ini", 0);
  EXPECT_TRUE(LongTextSet(config, u"k", u"same"));  // unchanged since written: not rewritten
  EXPECT_FALSE(LongExists("[面板]k"));
}

}  // namespace
