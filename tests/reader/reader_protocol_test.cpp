// The command text both processes speak, and the files it travels in.
#include "reader/reader_protocol.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/text.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

// ParseReaderCommand splits on "||", trims blanks (the ideographic space U+3000 included) and
// reads each field as text, number or truth value; an empty text gives every default. For example,
// "a||b||abc" gives address a, required keywords b and a wait of 0, because "abc" is no number. In
// the truth fields "TRUE", "1", "真" and "true " count as true, while "yes" and "0" do not.
TEST(ReaderCommandText, ReadsFieldsTrimmedPaddedAndTyped) {
  struct Case {
    const char16_t* text;
    std::u16string address, required;
    double wait;
    bool clearCookies, ignoreCase, show;
  } cases[] = {
      {u"", u"", u"", 0, false, false, false},
      {u"  http://a/ \u3000||kw||7", u"http://a/", u"kw", 7, false, false, false},
      {u"a||b||abc", u"a", u"b", 0, false, false, false},
      // Fields 10, 14 and 16 as truth values.
      {u"a||||-3||||||||||||||1||||||||TRUE||0||真", u"a", u"", -3, true, true, true},
      {u"a||||5||||||||||||||true ||||||||yes||1||0", u"a", u"", 5, true, false, false},
      // An address holding "||" cannot travel whole: it shifts every later field.
      {u"http://x/?a||b||kw||9", u"http://x/?a", u"b", 0, false, false, false},
  };
  for (const Case& c : cases) {
    ReaderCommand got = ParseReaderCommand(c.text);
    SCOPED_TRACE(TextToUtf8(c.text));
    EXPECT_EQ(got.address, c.address);
    EXPECT_EQ(got.requiredKeywords, c.required);
    EXPECT_EQ(got.waitSeconds, c.wait);
    EXPECT_EQ(got.clearCookies, c.clearCookies);
    EXPECT_EQ(got.ignoreCase, c.ignoreCase);
    EXPECT_EQ(got.showWindow, c.show);
  }
  // Missing fields are padded, so any text gives exactly 16 fields: one with no separator, or four
  // bars that make three empty fields.
  EXPECT_EQ(SplitReaderFields(u"a").size(), 16u);
  EXPECT_EQ(SplitReaderFields(u"||||").size(), 16u);
}

// The exact expected text pins the field order: the wait is written by FormatG15, the scripts go
// in field 12, and ignoreCase is field 14.
TEST(ReaderCommandText, BuildsWhatTheReaderReadsBack) {
  ReaderCommand c;
  c.address = u"http://127.0.0.1/页";
  c.requiredKeywords = kNeverPresentKeyword;
  c.waitSeconds = 2.5;
  c.scripts = u"a()**ok";
  c.ignoreCase = true;
  std::u16string text = BuildReaderCommandText(c);
  EXPECT_EQ(text,
            u"http://127.0.0.1/页||qzxvjkwpfhgbtmyd||2.5||||||||0||||||0||||a()**ok||||1||0||0");
  ReaderCommand back = ParseReaderCommand(text);
  EXPECT_EQ(back.address, c.address);
  EXPECT_EQ(back.scripts, c.scripts);
  EXPECT_TRUE(back.ignoreCase);
  // Whole numbers print without a point, and large ones take an upper-case exponent: 1e20 gives
  // "1E+20".
  EXPECT_EQ(FormatG15(100), u"100");
  EXPECT_EQ(FormatG15(1e20), u"1E+20");
}

// Only web pages are read; a field that would shift the later ones never travels, and the reader
// refuses a command that only a crafted field could have made.
TEST(ReaderCommandChecks, OnlyWebAddressesAndWholeFields) {
  // Only http and https pass, in any letter case. An address with no scheme, or an empty one,
  // counts as web. Leading blanks do not hide a file scheme.
  struct Case {
    const char* name;
    const char16_t* address;
    bool allowed;
  } addresses[] = {
      {"http", u"http://127.0.0.1/a", true},
      {"https upper case", u"HTTPS://h/a", true},
      {"no scheme is taken as http", u"h.example/a", true},
      {"empty", u"", true},
      {"file", u"file:///etc/passwd", false},
      {"file with blanks", u"  file:///etc/passwd", false},
      {"view-source", u"view-source:http://h/", false},
      {"about", u"about:blank", false},
      {"javascript", u"javascript:alert(1)", false},
      {"data", u"data:text/html,x", false},
      {"engine page", u"chrome://settings", false},
      {"ftp", u"ftp://h/a", false},
  };
  for (const Case& c : addresses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReaderAddressAllowed(c.address), c.allowed);
  }

  // A field must not hold "||". A bar at either end also refuses the field, since next to the
  // separator it would make a run of three bars.
  struct FieldCase {
    const char* name;
    const char16_t* field;
    bool sendable;
  } fields[] = {
      {"plain", u"a|b", true},
      {"empty", u"", true},
      {"separator inside", u"http://x/?a||b", false},
      {"ends with a bar", u"a|b|", false},
      {"begins with a bar", u"|a", false},
  };
  for (const FieldCase& c : fields) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReaderFieldSendable(c.field), c.sendable);
  }
  // One unsendable field or a refused address refuses the whole command.
  ReaderCommand command;
  command.address = u"http://h/a";
  EXPECT_TRUE(ReaderCommandSendable(command));
  command.excludedKeywords = u"x||y";
  EXPECT_FALSE(ReaderCommandSendable(command));
  command.excludedKeywords.clear();
  command.address = u"file:///etc/passwd";
  EXPECT_FALSE(ReaderCommandSendable(command));

  struct TextCase {
    const char* name;
    const char16_t* text;
    bool acceptable;
  } texts[] = {
      {"unreadable command file", u"", true},
      {"the client's own form", u"http://h/a||qzxvjkwpfhgbtmyd||2.5||||||||0||||||0||||||||1||0||0",
       true},
      {"exponent wait", u"http://h/a||k||1E+20", true},
      {"seventeen fields", u"http://h/a||k||2||||||||0||||||0||||||||1||0||0||/home/x/profile",
       false},
      {"shifted address sets the wait", u"http://h/?a||b||kw||9", false},
      {"local file", u"file:///etc/passwd||k||2", false},
      {"minimum time not a number", u"http://h/a||k||2||||||||soon", false},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReaderCommandTextAcceptable(c.text), c.acceptable);
  }
}

// Reader files hold two bytes per unit and no mark, so the eight units of "<p>页</p>" make 16
// bytes. They are created with mode 0600.
TEST(ReaderFiles, Utf16WithoutMarkStopsAtZeroAndRefusesLinks) {
  TempDir dir;
  ScopedHook runtimeFolder(SetReaderRuntimeFolderForTest, dir.text());
  // The path is the runtime folder, then the handle in signed decimal (here -5), then a fixed
  // suffix.
  const std::u16string path = ReaderResultFilePath(static_cast<WindowHandle>(-5));
  EXPECT_EQ(path, dir.text() + u"/-5访问结果.tmp");
  ASSERT_TRUE(WriteReaderFile(path, u"<p>页</p>"));
  EXPECT_EQ(std::filesystem::file_size(TextToUtf8(path)), 16u);
  EXPECT_EQ(ReadReaderFile(path), u"<p>页</p>");
  struct stat st {};
  ASSERT_EQ(stat(TextToUtf8(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Reading ends at the first zero unit, so "ab\0cd" reads back as "ab".
  ASSERT_TRUE(WriteReaderFile(path, std::u16string(u"ab\0cd", 5)));
  EXPECT_EQ(ReadReaderFile(path), u"ab");
  ASSERT_TRUE(WriteReaderFile(path, u""));
  EXPECT_EQ(ReadReaderFile(path), u"");

  // A link planted in place of a file is neither followed for writing nor read.
  dir.write("target", "xx");
  DeleteReaderFile(path);
  // A symbolic link stands at the file's path. Writing must fail without touching the target, and
  // reading gives empty text.
  ASSERT_EQ(symlink((dir.path() / "target").c_str(), TextToUtf8(path).c_str()), 0);
  EXPECT_FALSE(WriteReaderFile(path, u"secret"));
  EXPECT_EQ(dir.read("target"), "xx");
  EXPECT_EQ(ReadReaderFile(path), u"");
  DeleteReaderFile(path);
}

// lstat makes a link in the folder's place fail the directory check. The folder must also have
// mode 0700 and belong to the effective user.
TEST(ReaderFiles, DefaultFolderIsPrivate) {
  std::u16string folder = ReaderRuntimeFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(lstat(TextToUtf8(folder).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

}  // namespace
