/*
 * Tests the lenient JSON reader and writer. JsonParse rebuilds a document's root from text and
 * returns the root's type. It keeps each name and value in its raw spelling, sets parents and
 * depths, and salvages what it can from broken or truncated input. JsonNodeToText and JsonGetText
 * write a tree back with ', ' between members, and that form reads back to the same tree. Copying
 * a document rebuilds parent links and the base node inside the copy. Hostile inputs check that
 * nesting depth is capped and that long quote runs parse in bounded time.
 */
#include "foundation/json.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_paths.h"
#include "platform/core/text.h"
#include "support/deadline.h"
#include "support/temp_dir.h"

namespace {

// One parse case: the source text, the type JsonParse returns, the root's child count, and the
// expected written form.
struct ParseCase {
  const char* source;
  int rootType;
  int childCount;
  const char* written;
};

// The written form is what a parsed document gives back: raw tokens, ", " between members.
const ParseCase kParseCases[] = {
    {R"({"a":1,"b":"x"})", 2, 2, R"({"a":1, "b":"x"})"},
    {"[1,,2, ,3]", 3, 3, "[1, 2, 3]"},
    {"{a:1,b:x}", 2, 2, "{a:1, b:x}"},
    {R"(text({"a":1}))", 2, 1, R"({"a":1})"},
    {R"({"a":1}{"b":2})", 2, 2, R"({"a":1, "b":2})"},
    {R"({"a":,"b":1})", 2, 1, R"({"b":1})"},
    {"", 2, 0, "{}"},
    {R"({"a":[1,[2,3]],"b":{}})", 2, 2, R"({"a":[1, [2, 3]], "b":{}})"},
    {R"({ "a" : "x y" , 'b':'z' })", 2, 2, R"({"a":"x y", 'b':'z'})"},
    {R"(["x","y"])", 3, 2, R"(["x", "y"])"},
    {R"({"s":"a}b]c","t":"q\"}"})", 2, 2, R"({"s":"a}b]c", "t":"q\"}"})"},
    {R"({"a":1)", 2, 0, "{}"},
    {R"({"a":1,"b":2)", 2, 1, R"({"a":1})"},
    {R"({"x","y":1})", 2, 2, R"({"x", "y":1})"},
    {"[[],{}]", 3, 2, "[[], {}]"},
    {"no brackets at all", 0, 0, ""},
    {"-1", 0, 0, ""},
};

TEST(JsonParse, TableOfCases) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.source);
    rg_DorvaneJSONLei doc;
    EXPECT_EQ(JsonParse(doc, U(c.source)), c.rootType);
    EXPECT_EQ(doc.root.ChildCount(), c.childCount);
    EXPECT_EQ(TextToUtf8(JsonNodeToText(doc.root)), c.written);
    // For every case the root is named JSON and sourceText is left empty after parsing.
    EXPECT_EQ(doc.root.name, u"JSON");
    EXPECT_TRUE(doc.sourceText.empty());
  }
}

TEST(JsonParse, KeepsRawSpellingAndTypes) {
  rg_DorvaneJSONLei doc;
  JsonParse(doc, u"{\"a\":[1,[2,3]],\"b\":{},\"c\":'q',d:true}");
  const rg_DorvaneJSONJieDian& a = *doc.root.children[0];
  EXPECT_EQ(a.name, u"\"a\"");
  EXPECT_EQ(a.type, kJsonArray);
  ASSERT_EQ(a.ChildCount(), 2);
  EXPECT_EQ(a.children[1]->type, kJsonArray);
  EXPECT_EQ(a.children[1]->ChildCount(), 2);
  EXPECT_EQ(a.children[1]->depth, 2);
  EXPECT_EQ(doc.root.children[1]->type, kJsonObject);
  EXPECT_EQ(doc.root.children[2]->value, u"'q'");
  EXPECT_EQ(doc.root.children[2]->type, kJsonString);
  EXPECT_EQ(doc.root.children[3]->name, u"d");
  // The unquoted true value is typed kJsonBare, not as a string.
  EXPECT_EQ(doc.root.children[3]->type, kJsonBare);
  // Parents point at the holders after a parse.
  EXPECT_EQ(a.children[1]->children[0]->parent, a.children[1].get());
  EXPECT_EQ(a.parent, &doc.root);
}

TEST(JsonParse, EachParseResetsTheRoot) {
  rg_DorvaneJSONLei doc;
  // A second parse discards the earlier tree, and the return value follows the new root's type.
  EXPECT_EQ(JsonParse(doc, u"[1,2]"), kJsonArray);
  EXPECT_EQ(JsonParse(doc, u"{}"), kJsonObject);
  EXPECT_EQ(doc.root.ChildCount(), 0);
  EXPECT_EQ(JsonNodeToText(doc.root), u"{}");
}

TEST(JsonUnquote, Cases) {
  // JsonUnquote strips one pair of quotes and the spaces inside them; a lone quote gives an empty
  // text.
  EXPECT_EQ(JsonUnquote(u"\" x \""), u"x");
  EXPECT_EQ(JsonUnquote(u"abc"), u"abc");
  EXPECT_EQ(JsonUnquote(u"\""), u"");
  EXPECT_EQ(JsonUnquote(u"'a\\/b'"), u"a\\/b");  // escapes are not decoded
  EXPECT_EQ(JsonUnquote(u""), u"");
}

TEST(JsonSearchAnswer, ReadsEveryItemAndWritesItBack) {
  const std::u16string source = Utf8ToText(ReadFixture("json/search_answer.json"));
  const std::u16string written = Utf8ToText(ReadFixture("json/search_answer_written.json"));
  ASSERT_FALSE(source.empty());
  rg_DorvaneJSONLei doc;
  ASSERT_EQ(JsonParse(doc, source), kJsonObject);
  EXPECT_EQ(JsonGetText(doc, u"total"), u"1520");
  const rg_DorvaneJSONJieDian& list = JsonGetNode(doc, u"list");
  ASSERT_EQ(list.ChildCount(), 30);
  EXPECT_EQ(JsonGetText(doc, u"list[0].title"), u"春天的樱花 高清壁纸");
  // Escapes stay undecoded in values that are read, so backslashes come back as they were written.
  EXPECT_EQ(JsonGetText(doc, u"list[1].title"), u"猫咪\\\"小橘\\\"在晒太阳");
  EXPECT_EQ(JsonGetText(doc, u"list[4].title"), u"\\u7ea2\\u53f6 秋色");
  EXPECT_EQ(JsonGetText(doc, u"list[29].title"), u"古风 汉服 少女 第29张");
  for (int i = 0; i < 30; ++i) {
    const std::u16string item = u"list[" + Utf8ToText(std::to_string(i)) + u"]";
    EXPECT_FALSE(JsonGetText(doc, item + u".width").empty());
    EXPECT_TRUE(JsonGetText(doc, item + u".img").starts_with(u"https:\\/\\/img"));
  }
  // The whole written document must match the stored expected file exactly.
  EXPECT_EQ(JsonGetText(doc, u""), written);
  // The written form parses to the same tree.
  rg_DorvaneJSONLei again;
  JsonParse(again, written);
  EXPECT_EQ(JsonGetText(again, u""), written);
}

TEST(JsonHostileInput, TruncatedAnswersNeverFail) {
  const std::u16string source = Utf8ToText(ReadFixture("json/search_answer.json"));
  rg_DorvaneJSONLei doc;
  int previousItems = 0;
  // Parses every prefix cut at 7-character steps into the same document, so each parse must fully
  // reset it.
  for (size_t cut = 0; cut < source.size(); cut += 7) {
    JsonParse(doc, source.substr(0, cut));
    const int items = JsonGetNode(doc, u"list").ChildCount();
    // Cutting later never loses items that were complete earlier.
    EXPECT_GE(items, previousItems);
    previousItems = items;
  }
  // The last cut is within 7 characters of the end, so at least 29 of the 30 items must survive
  // it.
  EXPECT_GE(previousItems, 29);
}

TEST(JsonHostileInput, MillionOpenBracketsDoNotExhaustTheStack) {
  rg_DorvaneJSONLei doc;
  // Brackets beyond the depth cap are not nested further, as the depth count below shows.
  EXPECT_EQ(JsonParse(doc, std::u16string(1000000, u'[')), kJsonArray);
  int depth = 0;
  for (const rg_DorvaneJSONJieDian* n = &doc.root; !n->children.empty(); n = n->children[0].get()) {
    ++depth;
  }
  EXPECT_LT(depth, kJsonMaxDepth);
  // Copying and writing such a tree is bounded as well.
  rg_DorvaneJSONLei copy(doc);
  EXPECT_FALSE(JsonNodeToText(copy.root).empty());
}

TEST(JsonHostileInput, TooDeepValueIsSkippedAndTheRestKept) {
  const int levels = kJsonMaxDepth + 100;
  // The quoted ']}' inside the too-deep value must not close the outer containers, so 'after' is
  // still found.
  std::u16string deep = std::u16string(levels, u'[') + u"\"]}\"" + std::u16string(levels, u']');
  rg_DorvaneJSONLei doc;
  JsonParse(doc, u"{\"deep\":" + deep + u",\"after\":\"kept\"}");
  EXPECT_EQ(JsonGetText(doc, u"after"), u"kept");
  EXPECT_EQ(JsonGetNode(doc, u"deep").type, kJsonArray);
}

TEST(JsonHostileInput, GarbageTerminates) {
  const char16_t* inputs[] = {u"}}}]]]{", u"{\"a", u"[\\", u"{'a':\"b'}", u"{:::,,,}", u"[{]}"};
  for (const char16_t* input : inputs) {
    SCOPED_TRACE(TextToUtf8(input));
    rg_DorvaneJSONLei doc;
    JsonParse(doc, input);
    // Whatever was salvaged writes out as JSON that reads back to the same tree.
    const std::u16string written = JsonNodeToText(doc.root);
    rg_DorvaneJSONLei again;
    JsonParse(again, written);
    EXPECT_EQ(JsonNodeToText(again.root), written);
  }
}

TEST(JsonCopy, DocumentsAreIndependentAndRelinked) {
  rg_DorvaneJSONLei source;
  JsonParse(source, u"{\"a\":{\"b\":1,\"c\":2}}");
  // Copy construction points parent links at the copy's own nodes, so deleting through them leaves
  // the source unchanged.
  rg_DorvaneJSONLei copy(source);
  EXPECT_EQ(copy.root.children[0]->parent, &copy.root);
  EXPECT_EQ(copy.root.children[0]->children[0]->parent, copy.root.children[0].get());

  // Deleting through the copy's parents touches the copy only.
  ASSERT_NE(JsonWalkPath(copy, &copy.root, {u"a", u"b"}, kJsonDelete), nullptr);
  EXPECT_EQ(JsonGetText(copy, u""), u"{\"a\":{\"c\":2}}");
  EXPECT_EQ(JsonGetText(source, u""), u"{\"a\":{\"b\":1, \"c\":2}}");

  rg_DorvaneJSONLei assigned;
  assigned = source;
  std::u16string value = u"9";
  // Changing the source after assignment leaves the assigned document untouched.
  JsonSetNodeFromText(*JsonFindNode(source, u"a.c"), value);
  EXPECT_EQ(JsonGetText(assigned, u"a.c"), u"2");
}

TEST(JsonCopy, BaseNodeFollowsIntoTheCopy) {
  rg_DorvaneJSONLei source;
  JsonParse(source, u"{\"a\":{\"b\":1}}");
  // baseNode points into the source; the copy maps it to its matching node, and paths are then
  // read relative to it.
  source.baseNode = source.root.children[0].get();
  rg_DorvaneJSONLei copy(source);
  EXPECT_EQ(copy.baseNode, copy.root.children[0].get());
  EXPECT_EQ(JsonGetText(copy, u"b"), u"1");
}

TEST(JsonTextLength, CountsNamesAndValues) {
  rg_DorvaneJSONLei doc;
  JsonParse(doc, u"{\"ab\":\"c\",\"d\":[1,22]}");
  // "ab" 4 + "c" 3 + "d" 3 + 1 + 22 = 13
  EXPECT_EQ(JsonTextLength(doc.root, 0), 13);
  EXPECT_EQ(JsonTextLength(doc.root, 5), 18);
}

}  // namespace

namespace {

// One read-write round: parse the text, then write the whole document back.
std::u16string Written(std::u16string_view text) {
  rg_DorvaneJSONLei doc;
  JsonParse(doc, text);
  return JsonGetText(doc, u"");
}

// What the lenient reader accepts writes back to a text that reads as the same document, so a
// read-write round never changes it again.
TEST(JsonHostileInput, WrittenFormIsAFixedPoint) {
  const char* sources[] = {
      R"({"a":1 "b":2})",         R"({1,2,"x",[3]})", R"({"a""b"})",     R"({"a":"x""y"})",
      R"(["a"'b'"c"])",           R"({'a":1})",       R"({"a":[}"b":1)", R"({a b:c d, e})",
      R"({"\"":1,"k\\":"v"})",    R"({"a":1,})",      R"([,"x",])",      R"({:1})",
      R"({"a":{"b":[1,"c":2]}})", "{\"a\"\"\"}",      R"({""})",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    const std::u16string once = Written(Utf8ToText(source));
    // A second round must not change the text again.
    EXPECT_EQ(Written(once), once);
  }
}

TEST(JsonHostileInput, RunsOfQuotesStayLinear) {
  for (char16_t quote : {u'"', u'\''}) {
    SCOPED_TRACE(testing::Message() << "runs of " << static_cast<char>(quote));
    // Two million quotes inside braces: each piece must parse as one empty string, and the parse
    // must stay within the ten-second limit.
    const std::u16string text = u"{" + std::u16string(2'000'000, quote) + u"}";
    rg_DorvaneJSONLei doc;
    test_support::MustFinishWithin(std::chrono::seconds(10), "quote run", [&] {
      JsonParse(doc, text);
      // Every piece is one empty string: no member spans back over the run.
      EXPECT_LE(JsonTextLength(doc.root, 0), static_cast<int64_t>(text.size()));
    });
  }
}

}  // namespace
