/*
 * Tests three redirect helpers: resolving a link against a page address, cutting HTML comments out
 * of text in place, and finding the address a page sends the browser to through a meta refresh or
 * a short script. Each case table runs row by row under SCOPED_TRACE, so a failing row names its
 * own input. Some tests build very large or malformed pages and still expect the exact result.
 */
#include "web/page_redirects.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/text.h"

namespace {

TEST(PageRedirects, ResolvesLinksAgainstThePageAddress) {
  struct Case {
    const char* base;
    const char* link;
    const char* want;
  } cases[] = {
      {"http://h/a/b/c.htm?x=1", "", "http://h/a/b/"},
      {"http://h/a/b/c.htm?x=1", "#top", "http://h/a/b/"},
      {"http://h/a/b/c.htm?x=1", " \u3000x.htm#f\t", "http://h/a/b/x.htm"},
      {"http://h/a/b/c.htm?x=1", "?q=1", "http://h/a/b/c.htm?q=1"},
      {"http://h/a/b/c.htm#frag", "?q", "http://h/a/b/c.htm?q"},
      {"http://h/a/b/c.htm", "javascript:void(0)", "http://h/a/b/javascript:void(0)"},
      {"http://h/a/b/c.htm", "mailto:x@y.z", "http://h/a/b/mailto:x@y.z"},
      {"http://h/a/b/c.htm", "//cdn.example/x.png", "https://cdn.example/x.png"},
      {"http://h/a/b/c.htm", "ftp://f/y", "ftp://f/y"},
      {"https://h:8080/a/b/c.htm", "/r/./s/../t.htm", "https://h:8080/r/t.htm"},
      {"http://h/a/b/c.htm", "./x.htm", "http://h/a/b/x.htm"},
      {"http://h/a/b/c.htm", "./../x.htm", "http://h/a/x.htm"},
      {"http://h/a/b/c.htm", "../x.htm", "http://h/a/x.htm"},
      {"http://h/a/b/c.htm", "../../x.htm", "http://h/x.htm"},
      {"http://h/a/b/c.htm", "../../../../x.htm", "http://h/x.htm"},
      {"http://h/a/b/c.htm", "d/./e/../f.htm?g=../h", "http://h/a/b/d/f.htm?g=../h"},
      {"http://h/a/b/c.htm", "..", "http://h/a/"},
      {"http://h/a/b/c.htm", ".", "http://h/a/b/"},
      {"http://h/a/b/", "x", "http://h/a/b/x"},
      {"http://h", "x.htm", "http://h/x.htm"},
      {"http://h", "../x.htm", "http://h/x.htm"},
      {"http://h", "", "http://h/"},
      {"http://h/p.php?u=/x/y", "z.htm", "http://h/z.htm"},
      {"http://h/p.php?u=/x/y", "/z.htm", "http://h/z.htm"},
      {"", "x.htm", "/x.htm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.base << "\" + \"" << c.link << "\"");
    // U gives each function its UTF-16 input, and TextToUtf8 brings the result back to UTF-8 for
    // the comparison with want.
    EXPECT_EQ(TextToUtf8(ResolveRelativeUrl(U(c.base), U(c.link))), c.want);
  }
}

TEST(PageRedirects, StripsCommentsAcrossLinesAndLeavesUnclosedOnes) {
  // The comment spanning CR LF goes, the empty <!----> goes, and the trailing unclosed <!-- stays
  // with its text.
  std::u16string text = u"a<!-- x\r\n y -->b<!---->c<!-- open";
  StripHtmlComments(text);
  EXPECT_EQ(text, u"abc<!-- open");

  // Each "<!--" ends at the nearest "-->" that begins after it.
  struct Case {
    const char* name;
    std::u16string text, want;
  } cases[] = {
      {"end overlaps the start", u"a<!-->b-->c", u"ac"},
      {"dash inside the start", u"a<!--->b", u"a<!--->b"},
      {"nested start", u"a<!-- <!-- -->b-->c", u"ab-->c"},
      {"two comments", u"<!--x--><!--y-->", u""},
      {"split surrogate pair", u"x<!--\xD800-->\xDC00<!--", u"x\xDC00<!--"},
  };
  // Each row is stripped in a copy, so the table keeps its text. In "a<!--->b" the only --> begins
  // inside the start, so nothing is cut. In the surrogate row, <!--\xD800--> is cut although it
  // splits a pair.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string t = c.text;
    StripHtmlComments(t);
    EXPECT_EQ(t, c.want);
  }

  // Many unclosed comments: the page stays, and is not rescanned for each of them.
  std::u16string unclosed;
  // The text holds 200000 starts and no -->; the single > at the end does not close a comment.
  for (int i = 0; i < 200000; ++i) unclosed += u"<!-- x";
  unclosed += u">";
  // before keeps a copy, so the in-place result can be compared with the untouched input.
  const std::u16string before = unclosed;
  StripHtmlComments(unclosed);
  EXPECT_EQ(unclosed, before);

  // One shared pattern, used from several threads at once.
  std::vector<std::thread> threads;
  // Each thread gets its own string, so the only state the threads share lies inside
  // StripHtmlComments.
  std::vector<std::u16string> results(4, u"1<!-- 2 -->3");
  for (auto& r : results) threads.emplace_back([&r] { StripHtmlComments(r); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, u"13");
}

// A meta refresh counts when it sits in head outside noscript, or in a noscript inside body. A
// refresh without url= gives nothing, and neither does a commented-out tag. Script redirects are
// found in the plain single-statement rows and not behind an if, in a second script, or with an
// empty host.
TEST(PageRedirects, FindsMetaRefreshAndScriptRedirects) {
  const char* base = "http://h/d/p.htm";
  struct Case {
    const char* page;
    const char* want;
  } cases[] = {
      {"<html><head><meta http-equiv=\"refresh\" content=\"0;url=next.htm\"></head></html>",
       "http://h/d/next.htm"},
      {"<head><META HTTP-EQUIV=Refresh CONTENT=\"5; URL='q.htm'\"></head>", "http://h/d/q.htm"},
      {"<head><meta http-equiv=refresh content='0;URL=\"/r.htm\"'></head>", "http://h/r.htm"},
      {"<head><noscript><meta http-equiv=refresh content=0;url=n.htm></noscript></head>", ""},
      {"<head></head><body><meta http-equiv=refresh content=0;url=b.htm></body>", ""},
      {"<body><noscript><meta http-equiv=refresh content=0;url=b.htm></noscript></body>",
       "http://h/d/b.htm"},
      {"<head><!--<meta http-equiv=refresh content=0;url=c.htm>--></head>", ""},
      {"<head><meta http-equiv=refresh content=5></head>", ""},
      {"<script>self.location = 'y.htm';</script>", "http://h/d/y.htm"},
      {"<script>location.href=\"../z.htm\"</script>", "http://h/z.htm"},
      {"<script>if (a) self.location = 'y.htm';</script>", ""},
      {"<script>var a=1;</script><script>top.location='y.htm'</script>", ""},
      {"<!--<script>self.location='y.htm'</script>--><script>x</script>", ""},
      {"<script>window.location.replace(\"w.htm\")</script>", "http://h/d/w.htm"},
      {"<script>window.location = '//';</script>", ""},
      {"<script>window.location = '//cdn/x';</script>", "https://cdn/x"},
      {"<p>no redirect</p>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.page << "\"");
    EXPECT_EQ(TextToUtf8(FindPageRedirect(U(c.page), U(base))), c.want);
  }
}

TEST(PageRedirects, BadPagesGiveNoRedirect) {
  // 100000 nested div and noscript starts end in a <script with no >, and the expected answer is
  // no redirect.
  std::u16string nested;
  for (int i = 0; i < 100000; ++i) nested += u"<div><noscript>";
  nested += u"<script";  // a "<" without ">"
  EXPECT_EQ(FindPageRedirect(nested, u"http://h/"), u"");

  std::u16string divs;  // about 10 MB as UTF-16
  for (int i = 0; i < 500000; ++i) divs += u"<div>";
  divs += u"<meta http-equiv=refresh content=0;url=deep.htm>";
  for (int i = 0; i < 500000; ++i) divs += u"</div>";
  // With no head or body around it, the refresh nested 500000 divs deep still counts.
  EXPECT_EQ(FindPageRedirect(divs, u"http://h/"), u"http://h/deep.htm");
  // The explicit length keeps the zero code unit inside the string; it ends the script text, so
  // the assignment after it is never seen.
  EXPECT_EQ(
      FindPageRedirect(std::u16string(u"<script>\0self.location='x'</script>", 35), u"http://h/"),
      u"");
}

}  // namespace
