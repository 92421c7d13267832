#include "web/page_parser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "support/deadline.h"
#include "support/qt_app.h"

namespace {

std::vector<std::string> Found(const std::u16string& page, const std::u16string& query) {
  rg_DorvaneWangYeJieXiLei parser;
  const int n = parser.FindElements(page, query);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(TextToUtf8(parser.ElementAt(i)));
  return out;
}

using Texts = std::vector<std::string>;

struct FindCase {
  const char* page;
  const char* query;
  Texts want;
};

TEST(PageParser, FindsElementsByQuery) {
  const FindCase cases[] = {
      {"<IMG SRC=a.png><img alt=x>", "img,src", {"<IMG SRC=a.png>"}},
      {"<div><div>x</div></div>", "div", {"<div><div>x</div></div>", "<div>x</div>"}},
      {"<DIV>x</Div>", "div", {"<DIV>x</Div>"}},
      {"<a><abbr>1</abbr><a2><a href=x>y</a><a-b><a:b>",
       "a",
       {"<a>", "<a href=x>y</a>", "<a-b>", "<a:b>"}},
      {"<br/>", "br", {"<br/>"}},
      {"<p>text without an end", "p", {"<p>"}},
      {"<div class='a b'>1</div>", "div,class=b", {"<div class='a b'>1</div>"}},
      {"<div class=a></div><div class=b></div><div class=c></div>",
       "div,class=a b",
       {"<div class=a></div>", "<div class=b></div>"}},
      {"<a href=1>1</a><a title=x>2</a><a title=y>3</a>",
       "a,href,title=x",
       {"<a href=1>1</a>", "<a title=x>2</a>"}},
      {"<a title='X Y'>1</a><a title=z>2</a>", "a,=y", {"<a title='X Y'>1</a>"}},
      {"<a title=q>1</a><a alt=q>2</a>", "a,title=", {"<a title=q>1</a>"}},
      {"<!DOCTYPE html><html><!-- c --><p>x</p></html>",
       "",
       {"<!DOCTYPE html>", "<html><!-- c --><p>x</p></html>", "<!-- c -->", "<p>x</p>"}},
      {"<img src=1><a href=2>2</a><img src=3>",
       "img|a",
       {"<img src=1>", "<a href=2>2</a>", "<img src=3>"}},
      {"<img src=1><img src=2>",
       "img|img",
       {"<img src=1>", "<img src=1>", "<img src=2>", "<img src=2>"}},
      {"<img alt='a>b' src=x>", "img", {"<img alt='a>"}},
      {"<img alt='a>b' src=x>", "img,src", {}},
      {"<input disabled><input disabled=1>", "input,disabled", {"<input disabled=1>"}},
      {"<b>1</b><b", "b", {"<b>1</b>"}},
      {"<div class=box>1</div><div class=other>2</div>",
       "<DIV CLASS=box>",
       {"<div class=box>1</div>"}},
      {"<img\r\nsrc=a>", "img,src", {"<img\r\nsrc=a>"}},
      {"", "img", {}},
      {"no tags at all", "", {}},
      {"<meta http-equiv=Refresh content=1><meta name=x>",
       " | meta,http-equiv=refresh |",
       {"<meta http-equiv=Refresh content=1>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.page << "\" / \"" << c.query << "\"");
    EXPECT_EQ(Found(U(c.page), U(c.query)), c.want);
  }
}

TEST(PageParser, RecordsOffsetsInBytesAndNestingCounts) {
  rg_DorvaneWangYeJieXiLei parser;
  ASSERT_EQ(parser.FindElements(u"<div><div>x</div></div><br/>", u"div|br"), 3);
  const auto& e = parser.Elements();
  EXPECT_EQ(e[0].startOffset, 0);
  EXPECT_EQ(e[0].endOffset, 2 * 23);
  EXPECT_EQ(e[0].nestingCount, 1);
  EXPECT_EQ(e[1].startOffset, 2 * 5);
  EXPECT_EQ(e[1].nestingCount, 0);
  EXPECT_EQ(e[2].startOffset, 2 * 23);
  EXPECT_EQ(e[2].nestingCount, 0);

  // An element whose end tags never balance ends with its start tag.
  ASSERT_EQ(parser.FindElements(u"<div><div>x</div>", u"div"), 2);
  EXPECT_EQ(parser.ElementAt(0), u"<div>");
  EXPECT_EQ(parser.Elements()[0].nestingCount, 1);
  EXPECT_EQ(parser.ElementAt(1), u"<div>x</div>");
}

TEST(PageParser, ElementAtOutOfRangeAndSingleSearchKeepsTheList) {
  rg_DorvaneWangYeJieXiLei parser;
  EXPECT_EQ(parser.ElementAt(0), u"");
  ASSERT_EQ(parser.FindElements(u"<img src=1><img src=2>", u"img,src"), 2);
  EXPECT_EQ(parser.ElementAt(-1), u"");
  EXPECT_EQ(parser.ElementAt(2), u"");

  const std::u16string other = u"<meta http-equiv=refresh content=a><meta http-equiv=refresh b>";
  EXPECT_EQ(parser.FindElementsOne(other, u"meta,http-equiv=refresh", 1, false),
            u"<meta http-equiv=refresh b>");
  EXPECT_EQ(parser.LastElementText(), u"<meta http-equiv=refresh b>");
  EXPECT_EQ(parser.FindElementsOne(other, u"meta,http-equiv=refresh", 2, false), u"");
  EXPECT_EQ(parser.FindElementsOne(other, u"head", 0, false), u"");
  ASSERT_EQ(parser.ElementCount(), 2);
  EXPECT_EQ(parser.ElementAt(1), u"<img src=2>");

  // Collecting with append adds to the list; the count comes back as text.
  EXPECT_EQ(parser.FindElementsOne(u"<img src=1><img src=2>", u"img", -1, true), u"4");
  EXPECT_EQ(parser.FindElementsOne(u"<p>", u"p", -1, false), u"1");
  EXPECT_EQ(parser.ElementAt(0), u"<p>");
}

TEST(PageParser, MatchesOnlyAtCodeUnitBoundaries) {
  // U+3E41 followed by U+4E00 holds the bytes of ">" across the two units, and U+3C41 U+6900
  // U+6D00 U+6700 those of "<img": neither may count as markup.
  const std::u16string page = u"<img src=a \u3E41\u4E00 b>";
  EXPECT_EQ(Found(page, u"img,src"), Texts{TextToUtf8(page)});
  EXPECT_EQ(Found(u"\u3C41\u6900\u6D00\u6700\u2000 src=x>", u"img"), Texts{});
  EXPECT_EQ(Found(u"x\u3C41\u4E00y>", u""), Texts{});
}

TEST(PageParser, BadInputEndsCleanly) {
  // A zero character ends the texts cut from the page, as the page's own text would.
  EXPECT_EQ(Found(std::u16string(u"<img src=a\0b>", 13), u"img"), Texts{"<img src=a"});
  EXPECT_EQ(Found(std::u16string(u"<p>a\0b</p>", 10), u"p"), Texts{"<p>a"});
  // Lone surrogates are ordinary code units.
  EXPECT_EQ(Found(u"<img src=\xD800x><a href=\xDC00>", u"img,src|a,href").size(), 2u);
  // Unbalanced end tags.
  EXPECT_EQ(Found(u"</div></div><div>x</div></div>", u"div"), Texts{"<div>x</div>"});
}

TEST(PageParser, LargeBadPagesFinishWithTheRightCounts) {
  // Deeply nested divs: each ends at its own balanced end tag.
  const int depth = 200000;
  std::u16string nested;
  for (int i = 0; i < depth; ++i) nested += u"<div>";
  nested += u"x";
  for (int i = 0; i < depth; ++i) nested += u"</div>";
  rg_DorvaneWangYeJieXiLei parser;
  ASSERT_EQ(parser.FindElements(nested, u"div"), depth);
  EXPECT_EQ(parser.Elements()[0].endOffset, static_cast<int32_t>(nested.size() * 2));
  EXPECT_EQ(parser.Elements()[0].nestingCount, depth - 1);
  EXPECT_EQ(parser.ElementAt(depth - 1), u"<div>x</div>");
  EXPECT_EQ(parser.FindElements(nested, u""), depth);
  EXPECT_EQ(parser.FindElements(nested, u"img,src"), 0);

  // Unclosed tags before one far ">": every one reads on to it.
  std::u16string unclosed;
  for (int i = 0; i < 100000; ++i) unclosed += u"<img src=a ";
  unclosed += u">";
  EXPECT_EQ(parser.FindElements(unclosed, u"img,src"), 100000);
  EXPECT_EQ(parser.FindElements(unclosed, u"img,alt"), 0);

  // Many void elements without end tags.
  std::u16string voids;
  for (int i = 0; i < 100000; ++i) voids += u"<img src=a><br>";
  EXPECT_EQ(parser.FindElements(voids, u"img,src|br"), 200000);
  EXPECT_EQ(parser.ElementAt(199999), u"<br>");
}

TEST(PageParser, SearchPumpsTheCallingThreadsMessages) {
  EnsureQtApp();
  bool ran = false;
  QMetaObject::invokeMethod(
      qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
  // Searches dispatch once the pumping interval has passed since the last dispatch.
  std::this_thread::sleep_for(std::chrono::milliseconds(kWaitPumpIntervalMs + 1));
  rg_DorvaneWangYeJieXiLei parser;
  parser.FindElements(u"<img src=1>", u"img");
  EXPECT_TRUE(ran);
}

TEST(PageParserAttributes, ReadsValues) {
  struct Case {
    const char* element;
    const char* name;
    const char* want;
  } cases[] = {
      {"<IMG SRC=a.png>", "src", "a.png"},
      {"<IMG SRC=a.png>", "alt", ""},
      {"<a href=' x.htm '>", "href", "x.htm"},
      {"<img class='a b'>", "class", "a b"},
      {"<script>self.location = 'y.htm';</script>", "self.location", "y.htm"},
      {"<a\nhref=\"x\"\ttitle=t>", "HREF", "x"},
      {"<a title=x/>", "title", "x"},
      {"<a href='x y>", "href", "x y>"},
      {"<a alt=1 href=2 href=3>", "href", "2"},
      {"<a data-x href>", "href", ""},
      {"<p>text</p> later=value", "later", "value"},
      {"<img src=a\r\nb>", "src", "a"},
      {"<img alt='a\r\nb'>", "alt", "a  b"},
      // Only the space (and CR, LF read as one) separates; a tab is part of the name.
      {"<img\tsrc=x>", "src", ""},
      {"<a x\ty=1>", "y", ""},
      {"<a x\ty=1>", "x\ty", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.element << " / " << c.name);
    EXPECT_EQ(TextToUtf8(AttributeValue(U(c.element), U(c.name))), c.want);
  }
}

TEST(PageParserAttributes, SetsValues) {
  struct Case {
    const char* element;
    const char* name;
    const char* value;
    const char* want;
  } cases[] = {
      {"<img src=a.png>", "alt", "t", "<img alt=\"t\" src=a.png>"},
      {"<img src=a.png>", "src", "b.png", "<img src=\"b.png\">"},
      {"<img src=a.png/>", "src", "b.png", "<img src=\"b.png\"/>"},
      {"<a disabled href=x>", "href", "y", "<a disabled href=\"y\">"},
      {"<a href='x'>x</a>", "HREF", "y", "<a HREF=\"y\">x</a>"},
      {"no tag here", "alt", "t", "no tag here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.element << " / " << c.name);
    EXPECT_EQ(TextToUtf8(AttributeValue(U(c.element), U(c.name), U(c.value))), c.want);
  }
}

TEST(PageParserAttributes, ReaderPairsPositionsAndTagNames) {
  std::vector<rg_DorvaneJianZhiLei> pairs;
  rg_DorvaneWeiZhiLei position;
  EXPECT_EQ(ReadTagAttributes(u"<a X='P q' y=2>z=3 w", pairs, u"", position), u"");
  const std::vector<rg_DorvaneJianZhiLei> want{
      {u"x", u"p"}, {u"x", u"q"}, {u"y", u"2"}, {u"z", u"3"}};
  EXPECT_EQ(pairs, want);

  EXPECT_EQ(ReadTagAttributes(u"<a b=1 href = \"U\">", pairs, u"HREF", position), u"U");
  EXPECT_EQ(position.startOffset, 7);
  EXPECT_EQ(position.endOffset, 16);
  EXPECT_EQ(pairs, (std::vector<rg_DorvaneJianZhiLei>{{u"b", u"1"}}));

  pairs.clear();
  AddAttributePairs(u" Name ", u"", pairs);
  AddAttributePairs(u"", u"", pairs);
  AddAttributePairs(u"", u" A  B ", pairs);
  EXPECT_EQ(pairs, (std::vector<rg_DorvaneJianZhiLei>{{u"name", u""}, {u"", u"a"}, {u"", u"b"}}));
  EXPECT_EQ(rg_DorvaneJianZhiLei(u"\u3000 N \t", u" V ").name, u"N");

  struct Case {
    const char* text;
    const char* want;
  } names[] = {{"<div class=x>", "div"},
               {"</div>", "div"},
               {"<br/>", "br"},
               {"<DIV>", "DIV"},
               {"<a\nb>", "a"},
               {"x", "x"},
               {"", ""},
               {"< x>", ""},
               {"<!-- c -->", "!--"},
               {"<a\tb=1>", "a\tb=1"}};
  for (const auto& c : names) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
    EXPECT_EQ(TextToUtf8(TagName(U(c.text))), c.want);
  }
  std::u16string inPlace = u"<img src=x>";
  TagNameInPlace(inPlace);
  EXPECT_EQ(inPlace, u"img");
}

TEST(PageParserRemove, RemovesLongestFirstAndKeepsListedTags) {
  rg_DorvaneWangYeJieXiLei parser;
  std::u16string page = u"a<noscript>1<noscript>2</noscript>3</noscript>b<NOSCRIPT>c</NOSCRIPT>";
  parser.RemoveElements(page, u"noscript", u"");
  EXPECT_EQ(page, u"ab");

  page = u"<noscript class=x-TRACK>x</noscript><noscript>y</noscript>z";
  parser.RemoveElements(page, u"noscript", u"ads|track");
  EXPECT_EQ(page, u"<noscript class=x-TRACK>x</noscript>z");

  page = u"<i>1</i><b>2</b><i>1</i>";
  parser.RemoveElements(page, u"b|i", u"");
  EXPECT_EQ(page, u"");
  page = u"<p>keep</p>";
  parser.RemoveElements(page, u"", u"");
  EXPECT_EQ(page, u"<p>keep</p>");
}

TEST(PageParserRemove, CutsWholeElementsWhereTheyStand) {
  rg_DorvaneWangYeJieXiLei parser;
  // The inner element goes with the outer one; its twin outside is an element of its own.
  std::u16string page = u"a<noscript>1<noscript>2</noscript></noscript>b<noscript>2</noscript>c";
  parser.RemoveElements(page, u"noscript", u"");
  EXPECT_EQ(page, u"abc");
  // A stray start tag reads on into the next element; cut into by that one, it stays.
  page = u"<noscript <noscript>x</noscript>y";
  parser.RemoveElements(page, u"noscript", u"");
  EXPECT_EQ(page, u"<noscript y");
  // Its remains and a later start tag are not joined into its text and cut again.
  page = u"<noscript<noscript></noscript><noscript>";
  parser.RemoveElements(page, u"noscript", u"");
  EXPECT_EQ(page, u"<noscript");
  // The list and page left behind: the last alternative's, longest first, before its cuts.
  page = u"<b>1</b><i>22</i>";
  parser.RemoveElements(page, u"b|i", u"");
  EXPECT_EQ(page, u"");
  ASSERT_EQ(parser.ElementCount(), 1);
  EXPECT_EQ(parser.ElementAt(0), u"<i>22</i>");

  // Many different elements: each is cut once, not searched for from the page's start.
  std::u16string many;
  for (int i = 0; i < 200000; ++i) {
    many += u"<noscript>";
    many += Utf8ToText(std::to_string(i));
    many += u"</noscript>x";
  }
  parser.RemoveElements(many, u"noscript", u"");
  EXPECT_EQ(many, std::u16string(200000, u'x'));
}

// Pages built to hit super-linear paths: each finishes far within the bound, with the right result.
TEST(PageParserRemove, HostilePagesStayNearLinear) {
  using test_support::MustFinishWithin;
  const std::chrono::seconds bound(8);
  rg_DorvaneWangYeJieXiLei parser;
  // Unclosed start tags before one far ">": every element reads on to it.
  std::u16string unclosed;
  for (int i = 0; i < 80000; ++i) unclosed += u"<noscript x";
  unclosed += u">tail";
  MustFinishWithin(bound, "unclosed", [&] { parser.RemoveElements(unclosed, u"noscript", u""); });
  EXPECT_EQ(unclosed, u"tail");

  // Long and short elements alternating over 2^17 elements: the worst order for halving gaps.
  std::u16string alternating;
  for (int i = 0; i < (1 << 17); ++i) alternating += i % 2 ? u"<b>x</b>" : u"<b>xxxxxxxxxx</b>";
  alternating += u"end";
  MustFinishWithin(bound, "sort", [&] { parser.RemoveElements(alternating, u"b", u""); });
  EXPECT_EQ(alternating, u"end");

  // Every start tag, with many distinct tag names.
  std::u16string names;
  for (int i = 0; i < 60000; ++i)
    names +=
        u"<t" + Utf8ToText(std::to_string(i)) + u">x</t" + Utf8ToText(std::to_string(i)) + u">";
  MustFinishWithin(bound, "distinct names", [&] {
    ASSERT_EQ(parser.FindElements(names, u""), 60000);
    EXPECT_EQ(parser.ElementAt(59999), u"<t59999>x</t59999>");
  });

  // Distinct names that hold a "<" (outside the one-pass index).
  std::u16string odd;
  for (int i = 0; i < 20000; ++i) odd += u"<a<b" + Utf8ToText(std::to_string(i)) + u" x>";
  MustFinishWithin(bound, "names with <", [&] { EXPECT_EQ(parser.FindElements(odd, u""), 40000); });
}

}  // namespace
