#include "runs/article_run.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/text.h"

namespace {

std::string Str(const std::u16string& text) { return TextToUtf8(text); }

TEST(ArticleAddresses, RelativeAddressesAreFetchedBelowTheDownloadPrefix) {
  const struct {
    const char* name;
    std::u16string address, prefix, fetched;
    bool relative, needsPrefix;
  } cases[] = {
      {"file name", u"a.jpg", u"http://h/pics", u"http://h/pics/a.jpg", true, false},
      {"dot slash", u"./a.jpg", u"http://h/pics/", u"http://h/pics/a.jpg", true, false},
      {"root-relative", u"/a.jpg", u"http://h", u"http://h/a.jpg", true, false},
      {"every dot slash goes", u"./x/./a.jpg", u"http://h", u"http://h/x/a.jpg", true, false},
      {"protocol-relative host", u"//h/a.jpg", u"http://p", u"//h/a.jpg", false, false},
      {"protocol-relative without host", u"///a.jpg", u"http://p", u"https:///a.jpg", true, false},
      {"host without scheme", u"host/a.jpg", u"http://h", u"http://h/host/a.jpg", true, false},
      {"absolute", u"https://h/a.jpg", u"", u"https://h/a.jpg", false, false},
      {"prefix without scheme", u"a.jpg", u"img.example.com", u"http://img.example.com/a.jpg", true,
       false},
      {"protocol-relative prefix", u"a.jpg", u"//img.example.com", u"https://img.example.com/a.jpg",
       true, false},
      {"no prefix", u"a.jpg", u"", u"a.jpg", true, true},
      {"prefix 无", u"./a.jpg", u"无", u"./a.jpg", true, true},
      {"no src at all", u"", u"", u"", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedAddress r = ResolvePictureAddress(c.address, c.prefix);
    EXPECT_EQ(Str(r.address), Str(c.fetched));
    EXPECT_EQ(r.relative, c.relative);
    EXPECT_EQ(r.needsPrefix, c.needsPrefix);
  }
}

TEST(ArticleAddresses, OutputPrefixDecidesHowTheArticleRefersToThePicture) {
  const struct {
    const char* name;
    std::u16string prefix, expected;
  } cases[] = {
      {"dot: relative to the article", u".", u"./img/a.jpg"},
      {"无: root-relative", u"无", u"/img/a.jpg"},
      {"empty: root-relative", u"", u"/img/a.jpg"},
      {"host", u"pic.example.com", u"http://pic.example.com/img/a.jpg"},
      {"protocol-relative host", u"//pic.example.com", u"https://pic.example.com/img/a.jpg"},
      {"address with slash", u"https://pic.example.com/up/",
       u"https://pic.example.com/up/img/a.jpg"},
      {"two characters stay as typed", u"ab", u"ab/img/a.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Str(OutputAddress(c.prefix, u"img/a.jpg")), Str(c.expected));
  }
}

TEST(ArticleAddresses, ExclusionIsTheWildcardsFirstMatchBeingNonEmpty) {
  const struct {
    const char* name;
    std::u16string wildcard, address;
    bool excluded;
  } cases[] = {
      {"word inside", u"*skip*", u"http://h/p/skip.jpg", true},
      {"word absent", u"*skip*", u"http://h/p/keep.jpg", false},
      {"extension in any case", u"*.GIF", u"http://h/p/x.gif", true},
      {"extension inside a longer one", u"*.GIF", u"http://h/p/x.giff.jpg", true},
      {"other extension", u"*.GIF", u"http://h/p/x.png", false},
      {"either host", u"a.example|b.example", u"http://b.example/x.jpg", true},
      {"neither host", u"a.example|b.example", u"http://c.example/x.jpg", false},
      {"host and folder", u"a.example/up/", u"http://a.example/up/x.jpg", true},
      {"lone star matches empty first", u"*", u"http://h/x.jpg", false},
      {"empty alternative first at the start", u"zzz|*", u"http://h/zzz.jpg", false},
      {"literal alternative wins at the start", u"http|*", u"http://h/x.jpg", true},
      {"question mark takes a character", u"?", u"x", true},
      {"question mark on an empty address", u"?", u"", false},
      {"question mark stands for at most one", u"a?c", u"http://h/ac.jpg", true},
      {"question mark never two", u"a?c", u"http://h/abbc.jpg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExclusionPattern pattern;
    pattern.Set(c.wildcard);
    EXPECT_EQ(pattern.Excludes(c.address), c.excluded);
  }
  // A pattern that makes a backtracking matcher take exponential time ends at once here.
  ExclusionPattern pattern;
  pattern.Set(u"*a*a*a*a*a*a*a*a*a*a*b");
  EXPECT_FALSE(pattern.Excludes(std::u16string(200000, u'a')));
}

TEST(ArticleAddresses, OnlyWholeOccurrencesAreRewrittenAndNeverTwice) {
  rg_ZhuaiCunShuJuLei record;
  record.content =
      u"<img src=\"1.jpg\"><img src=\"11.jpg\"><a href='1.jpg'>1.jpg</a> x1.jpg "
      u"<img src=b.jpg><img src=a.jpg>";
  EXPECT_EQ(ReplaceWholeAddress(record, u"1.jpg", u"./img/1.jpg"), 3);
  EXPECT_EQ(ReplaceWholeAddress(record, u"11.jpg", u"./img/11.jpg"), 1);
  // The new address of b.jpg is a.jpg; rewriting a.jpg afterwards leaves it alone.
  EXPECT_EQ(ReplaceWholeAddress(record, u"b.jpg", u"a.jpg"), 1);
  EXPECT_EQ(ReplaceWholeAddress(record, u"a.jpg", u"c.jpg"), 1);
  EXPECT_EQ(ReplaceWholeAddress(record, u"", u"x"), 0);
  EXPECT_EQ(Str(record.content),
            "<img src=\"./img/1.jpg\"><img src=\"./img/11.jpg\"><a href='./img/1.jpg'>"
            "./img/1.jpg</a> x1.jpg <img src=a.jpg><img src=c.jpg>");
}

TEST(ArticleEncoding, TextTheEncodingCannotHoldIsNeverWritten) {
  rg_ZhuaiCunShuJuLei record;
  record.encoding = u"GBK";
  record.content = u"<p>中文</p><img src=\"./img/😀.jpg\">";
  ByteBuffer bytes;
  std::u16string reason;
  EXPECT_FALSE(EncodeArticle(record, bytes, reason));
  EXPECT_EQ(Str(reason), "文章无法按原编码写回：GBK");

  record.content = u"<p>中文</p>";
  ASSERT_TRUE(EncodeArticle(record, bytes, reason));
  EXPECT_EQ(bytes, (ByteBuffer{'<', 'p', '>', 0xD6, 0xD0, 0xCE, 0xC4, '<', '/', 'p', '>'}));

  record.encoding = u"UTF-8";
  record.hasByteOrderMark = true;
  ASSERT_TRUE(EncodeArticle(record, bytes, reason));
  EXPECT_EQ(ByteBuffer(bytes.begin(), bytes.begin() + 3), (ByteBuffer{0xEF, 0xBB, 0xBF}));

  record.encoding = u"NO-SUCH-CHARSET";
  EXPECT_FALSE(EncodeArticle(record, bytes, reason));
  EXPECT_EQ(Str(reason), "文章编码无法转换：NO-SUCH-CHARSET");
}

}  // namespace
