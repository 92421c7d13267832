/*
 * Table-driven checks of the path and URL splitting functions. Each row holds one input, a flag
 * and the parts expected back. Every row is run through the matching functions, and SCOPED_TRACE
 * labels any failure with the input that caused it.
 */
#include "foundation/url_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/text.h"

namespace {

// One path to split. slash picks the separator (0 for "\", 1 for "/", as the rows show), and the
// four strings are what the directory, file name, title and extension functions must return.
struct PathCase {
  const char16_t* path;
  int slash;
  const char16_t* directory;
  const char16_t* name;
  const char16_t* title;
  const char16_t* extension;
};

TEST(UrlParts, PathPartsTable) {
  const PathCase cases[] = {
      {u"C:\\pics\\cat.jpg", 0, u"C:\\pics", u"cat.jpg", u"cat", u"jpg"},
      {u"C:\\pics\\", 0, u"C:\\pics", u"", u"", u""},          // ends in a separator
      {u"cat.jpg", 0, u"", u"cat.jpg", u"cat", u"jpg"},        // no separator
      {u"\\cat", 0, u"", u"cat", u"cat", u""},                 // only separator first
      {u"a/b/c.png", 0, u"", u"a/b/c.png", u"a/b/c", u"png"},  // "/" with the "\" flag
      {u"a\\b\\c.png", 1, u"", u"a\\b\\c.png", u"a\\b\\c", u"png"},
      {u"http://h.com", 1, u"http:/", u"h.com", u"h", u"com"},  // the last "/" is the 2nd
      {u"http://h.com/a/p.php?x=1.gif", 1, u"http://h.com/a", u"p.php?x=1.gif", u"p.php?x=1",
       u"gif"},                                                   // the query stays
      {u"/d/a.b.tar", 1, u"/d", u"a.b.tar", u"a.b", u"tar"},      // two dots
      {u"/d/.hidden", 1, u"/d", u".hidden", u"", u"hidden"},      // only dot first
      {u"/d/name.", 1, u"/d", u"name.", u"name", u""},            // ends in a dot
      {u"/v1.2/readme", 1, u"/v1.2", u"readme", u"readme", u""},  // dots in folders never count
      {u"", 1, u"", u"", u"", u""},
  };
  for (const PathCase& c : cases) {
    // The std::string is built by narrowing each char16_t unit, which keeps the trace readable
    // because every path in the table is ASCII.
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(PathDirectoryPart(c.path, c.slash), c.directory);
    EXPECT_EQ(PathFileNamePart(c.path, c.slash), c.name);
    EXPECT_EQ(PathFileTitlePart(c.path, c.slash), c.title);
    EXPECT_EQ(PathExtensionPart(c.path, c.slash), c.extension);
  }
}

TEST(UrlParts, UrlHostPartTable) {
  struct Case {
    const char16_t* address;
    int withScheme;
    const char16_t* host;
  };
  // For "h.com/a//b/c" the "//" inside the path is taken as the start of the host, so the host is
  // "b". With withScheme 1 there is no "://" before it, so nothing is put in front.
  const Case cases[] = {
      {u"https://user@h.com:8080/a/b", 0, u"user@h.com:8080"},
      {u"https://h.com:8080/a/b", 1, u"https://h.com:8080"},
      {u"http://h.com?q=1", 0, u"h.com?q=1"},  // a query without "/" stays
      {u"h.com/a/b", 0, u"h.com"},             // no "//": up to the first "/"
      {u"h.com/a//b/c", 0, u"b"},              // "//" only inside the path
      {u"h.com/a//b/c", 1, u"b"},              // no "://": nothing in front
      {u"//cdn.h.com/x.js", 1, u"cdn.h.com"},
      {u"h.com", 1, u"h.com"},
      {u"", 1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "\"" << TextToUtf8(c.address) << "\" scheme " << c.withScheme);
    EXPECT_EQ(UrlHostPart(c.address, c.withScheme), c.host);
  }
}

// A "/" is appended unless the text already ends in "/". A trailing "\" does not count, and empty
// text becomes "/".
TEST(UrlParts, EnsureTrailingSlash) {
  EXPECT_EQ(EnsureTrailingSlash(u""), u"/");
  EXPECT_EQ(EnsureTrailingSlash(u"http://h.com"), u"http://h.com/");
  EXPECT_EQ(EnsureTrailingSlash(u"http://h.com/"), u"http://h.com/");
  EXPECT_EQ(EnsureTrailingSlash(u"a\\"), u"a\\/");
}

}  // namespace
