/*
 * Exercises the path layer over the lenient JSON tree. JsonSplitPath turns a path text into steps,
 * and JsonGetText, JsonGetNode and JsonFindNode walk those steps from the root, with JsonFindNode
 * creating missing nodes when passed 1. A miss gives one shared empty node, or null, depending on
 * the reader. JsonWalkPath deletes a node or grafts one in, and JsonSetNodeFromText trims its text
 * and picks the node type from it. Creation refuses huge indexes and very deep paths, and the
 * document stays readable afterwards.
 */
#include "foundation/json_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text.h"

namespace {

// separatorFlag selects dot syntax (0) or slash syntax (1). The vector is seeded with a stale
// entry, so every case also shows that JsonSplitPath clears its output before filling it.
std::vector<std::u16string> Steps(std::u16string_view path, int separatorFlag = 0) {
  rg_DorvaneJSONLei doc;
  doc.separatorFlag = separatorFlag;
  std::vector<std::u16string> steps{u"stale"};
  JsonSplitPath(doc, path, steps);
  return steps;
}

using StepList = std::vector<std::u16string>;

TEST(JsonSplitPath, DotSeparatedPaths) {
  EXPECT_EQ(Steps(u"list[0].title"), (StepList{u"list", u"[0]", u"title"}));
  EXPECT_EQ(Steps(u"conditions[3].bucket"), (StepList{u"conditions", u"[3]", u"bucket"}));
  EXPECT_EQ(Steps(u"list[0][1]"), (StepList{u"list", u"[0]", u"[1]"}));
  // '#46#' inside a step becomes the character with that decimal code, '.', so a name can hold a
  // dot without being split.
  EXPECT_EQ(Steps(u"a.b#46#c"), (StepList{u"a", u"b.c"}));
  // A leading '//' is dropped in these two paths, which contain a dot, yet '//a' stays one literal
  // step.
  EXPECT_EQ(Steps(u"//a.b"), (StepList{u"a", u"b"}));
  EXPECT_EQ(Steps(u"//.a"), (StepList{u"a"}));
  EXPECT_EQ(Steps(u"//a"), (StepList{u"//a"}));
  // A backslash before '[' keeps the bracket as part of the name instead of starting an index
  // step.
  EXPECT_EQ(Steps(u"a\\[0]"), (StepList{u"a\\[0]"}));
  EXPECT_EQ(Steps(u"[2].x"), (StepList{u"[2]", u"x"}));
  // Spaces around steps are trimmed, and a trailing or doubled dot yields an empty step instead of
  // being skipped.
  EXPECT_EQ(Steps(u" a . b ."), (StepList{u"a", u"b", u""}));
  EXPECT_EQ(Steps(u"a..b"), (StepList{u"a", u"", u"b"}));
  EXPECT_TRUE(Steps(u"").empty());
}

TEST(JsonSplitPath, SlashSeparatedPaths) {
  // In slash syntax a leading '/' is skipped and the numeric segment becomes a bracket step.
  EXPECT_EQ(Steps(u"/list/0/title", 1), (StepList{u"list", u"[0]", u"title"}));
  // '007' stays a name, while '-1' and '12' are rewritten as index steps.
  EXPECT_EQ(Steps(u"a/007/-1/12", 1), (StepList{u"a", u"007", u"[-1]", u"[12]"}));
  EXPECT_TRUE(Steps(u"", 1).empty());
}

TEST(JsonNameMatches, QuotedAndBareNames) {
  // The stored raw name has its quotes and padding stripped, is compared case-sensitively with the
  // bare name, and the result is 1 or 0.
  EXPECT_EQ(JsonNameMatches(u"\"title\"", u"title"), 1);
  EXPECT_EQ(JsonNameMatches(u"' title '", u"title"), 1);
  EXPECT_EQ(JsonNameMatches(u"title", u"title"), 1);
  EXPECT_EQ(JsonNameMatches(u"Title", u"title"), 0);
  // A lone quote counts as an empty name.
  EXPECT_EQ(JsonNameMatches(u"\"", u""), 1);
  EXPECT_EQ(JsonNameMatches(u"", u"x"), 0);
}

class JsonAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every fixture test starts from this answer: total is a quoted string and list holds two
    // objects.
    JsonParse(doc, u"{\"total\":\"12\",\"list\":[{\"title\":\"t1\"},{\"title\":\"t2\"}]}");
  }
  rg_DorvaneJSONLei doc;
};

TEST_F(JsonAnswer, ReadsByPath) {
  EXPECT_EQ(JsonGetText(doc, u"total"), u"12");
  EXPECT_EQ(JsonGetNode(doc, u"list").ChildCount(), 2);
  EXPECT_EQ(JsonGetText(doc, u"list[1].title"), u"t2");
  // Spaces inside the brackets are ignored.
  EXPECT_EQ(JsonGetText(doc, u"list[ 1 ].title"), u"t2");
  // A non-numeric index reads as 0, so the first item comes back.
  EXPECT_EQ(JsonGetText(doc, u"list[x].title"), u"t1");
  EXPECT_EQ(JsonGetText(doc, u"list[2].title"), u"");
  // A node with children gives its written form rather than failing.
  EXPECT_EQ(JsonGetText(doc, u"list[1]"), u"{\"title\":\"t2\"}");
  // The empty path writes the whole tree with ', ' between members, so the output differs from the
  // compact input.
  EXPECT_EQ(JsonGetText(doc, u""),
            u"{\"total\":\"12\", \"list\":[{\"title\":\"t1\"}, {\"title\":\"t2\"}]}");
  // An object's members can be indexed too.
  EXPECT_EQ(JsonGetText(doc, u"[0]"), u"12");
}

TEST_F(JsonAnswer, MissingNodesGiveTheImmutableEmptyNode) {
  rg_DorvaneJSONJieDian* found = &doc.root;
  // On a miss the out-pointer is left as it was; it was seeded with the root so that can be
  // detected.
  const rg_DorvaneJSONJieDian& missing = JsonGetNode(doc, u"list[2].title", &found);
  EXPECT_TRUE(missing.IsNullNode());
  // Every miss returns this one shared empty node, so reads can be chained without null checks.
  EXPECT_EQ(&missing, &JsonEmptyNode());
  EXPECT_EQ(found, &doc.root);  // only a found node is stored
  EXPECT_EQ(missing.ChildCount(), 0);
  EXPECT_EQ(JsonFindNode(doc, u"nothing.here"), nullptr);

  const rg_DorvaneJSONJieDian& present = JsonGetNode(doc, u"list[0]", &found);
  EXPECT_FALSE(present.IsNullNode());
  EXPECT_EQ(found, &present);
}

TEST_F(JsonAnswer, GetTextReportsNodeAndElapsedTime) {
  rg_DorvaneJSONJieDian* found = nullptr;
  int64_t elapsed = -1;
  // With found and elapsed pointers supplied, the matched node comes back with its raw quoted
  // value, and a non-negative elapsed time is stored.
  EXPECT_EQ(JsonGetText(doc, u"total", &found, &elapsed), u"12");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->value, u"\"12\"");
  EXPECT_GE(elapsed, 0);
  elapsed = -1;
  EXPECT_EQ(JsonGetText(doc, u"absent", &found, &elapsed), u"");
  // Unlike JsonGetNode, this reader sets found to null on a miss.
  EXPECT_EQ(found, nullptr);
  EXPECT_GE(elapsed, 0);
}

TEST_F(JsonAnswer, DeleteAndReplaceByWalk) {
  std::vector<std::u16string> steps;
  JsonSplitPath(doc, u"list[0]", steps);
  // kJsonDelete removes the node named by the last step and returns its former parent, the list,
  // which then holds one item.
  rg_DorvaneJSONJieDian* list = JsonWalkPath(doc, &doc.root, steps, kJsonDelete);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ChildCount(), 1);
  EXPECT_EQ(JsonGetText(doc, u"list[0].title"), u"t2");

  rg_DorvaneJSONLei replacement;
  JsonParse(replacement, u"{\"r\":[1,2]}");
  JsonSplitPath(doc, u"total", steps);
  // kJsonCreate with a source node puts the 'r' array from another document in place of 'total',
  // name included, so 'r' is then read from the root and its parent links point into doc.
  rg_DorvaneJSONJieDian* total =
      JsonWalkPath(doc, &doc.root, steps, kJsonCreate, replacement.root.children[0].get());
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->parent, &doc.root);
  EXPECT_EQ(total->children[0]->parent, total);
  EXPECT_EQ(JsonGetText(doc, u"r"), u"[1, 2]");

  // A node without a parent is reset rather than removed.
  EXPECT_EQ(JsonRemoveNode(doc.root), nullptr);
  EXPECT_EQ(doc.root.ChildCount(), 0);
}

TEST(JsonCreate, ConditionsArrayFromEmptyDocument) {
  rg_DorvaneJSONLei doc;
  // Creating conditions[4].key in an empty document pads the new array with four empty strings so
  // that index 4 exists, and makes that item an object.
  ASSERT_NE(JsonFindNode(doc, u"conditions[4].key", 1), nullptr);
  EXPECT_EQ(JsonGetText(doc, u""), u"{\"conditions\":[\"\", \"\", \"\", \"\", {\"key\":\"\"}]}");
  EXPECT_EQ(JsonGetNode(doc, u"conditions").type, kJsonArray);
}

TEST(JsonCreate, UploadPolicyIsWrittenExactly) {
  rg_DorvaneJSONLei doc;
  const char16_t* paths[][2] = {{u"expiration", u"2024-05-07T09:30:05.000Z"},
                                {u"conditions[0].q-sign-algorithm", u"sha1"},
                                {u"conditions[1].q-ak", u" AKID123 "},
                                {u"conditions[2].q-sign-time", u"1715045405;1715047205"},
                                {u"conditions[3].bucket", u"pics-1250000000"},
                                {u"conditions[4].key", u"图片/a.jpg"}};
  for (auto& [path, value] : paths) {
    SCOPED_TRACE(TextToUtf8(path));
    // Creating the paths in index order appends one item per path, so no padding strings are left
    // over. The ' AKID123 ' value is trimmed when it is set.
    rg_DorvaneJSONJieDian* node = JsonFindNode(doc, path, 1);
    ASSERT_NE(node, nullptr);
    std::u16string text = value;
    JsonSetNodeFromText(*node, text);
  }
  EXPECT_EQ(JsonGetText(doc, u""),
            u"{\"expiration\":\"2024-05-07T09:30:05.000Z\", \"conditions\":[{\"q-sign-algorithm\":"
            u"\"sha1\"}, {\"q-ak\":\"AKID123\"}, {\"q-sign-time\":\"1715045405;1715047205\"}, "
            u"{\"bucket\":\"pics-1250000000\"}, {\"key\":\"图片/a.jpg\"}]}");

  // The second form: a condition list given as JSON text.
  rg_DorvaneJSONLei oss;
  std::u16string expiration = u"2024-05-07T09:30:05.000Z";
  JsonSetNodeFromText(*JsonFindNode(oss, u"expiration", 1), expiration);
  std::u16string conditions =
      u"[{\"bucket\":\"b1\"}, [\"eq\", \"$success_action_status\", \"201\"]]";
  // A value starting with '[' is parsed as JSON, so conditions becomes a real array whose nested
  // array items link to their parents.
  JsonSetNodeFromText(*JsonFindNode(oss, u"conditions", 1), conditions);
  EXPECT_EQ(JsonGetText(oss, u""),
            u"{\"expiration\":\"2024-05-07T09:30:05.000Z\", \"conditions\":[{\"bucket\":\"b1\"}, "
            u"[\"eq\", \"$success_action_status\", \"201\"]]}");
  EXPECT_EQ(JsonFindNode(oss, u"conditions[1][2]")->parent, JsonFindNode(oss, u"conditions[1]"));
}

TEST(JsonCreate, OccurrencesOfRepeatedNames) {
  rg_DorvaneJSONLei doc;
  // Duplicate names are kept in order, and the unquoted and quoted 'title' both match the same
  // bare name.
  JsonParse(doc, u"{\"a\":1,\"a\":2,title:3,\"title\":4}");
  // '->n' picks the n-th occurrence of a name among siblings, counting from 0, with spaces allowed
  // after the arrow.
  EXPECT_EQ(JsonGetText(doc, u"a->1"), u"2");
  EXPECT_EQ(JsonGetText(doc, u"a-> 0"), u"1");
  EXPECT_EQ(JsonGetText(doc, u"title"), u"3");
  EXPECT_EQ(JsonGetText(doc, u"title->1"), u"4");
  EXPECT_EQ(JsonFindNode(doc, u"a->-1"), nullptr);
  // Creating occurrence 3 when two exist appends empty members until it exists, which adds two 'a'
  // entries.
  ASSERT_NE(JsonFindNode(doc, u"a->3", 1), nullptr);
  EXPECT_EQ(JsonGetText(doc, u""),
            u"{\"a\":1, \"a\":2, title:3, \"title\":4, \"a\":\"\", \"a\":\"\"}");
}

TEST(JsonCreate, NegativeIndexWithCreateGivesTheNodeItself) {
  rg_DorvaneJSONLei doc;
  JsonParse(doc, u"{\"a\":[1]}");
  // With creation on, a negative index stops at the array itself; without creation the lookup
  // fails.
  EXPECT_EQ(JsonFindNode(doc, u"a[-1]", 1), JsonFindNode(doc, u"a"));
  EXPECT_EQ(JsonFindNode(doc, u"a[-1]"), nullptr);
}

TEST(JsonCreate, BasePathIsPutInFront) {
  rg_DorvaneJSONLei doc;
  JsonParse(doc, u"{\"outer\":{\"x\":\"1\"}}");
  // basePath is put in front of every path, so 'x' reads outer.x, and a new parse clears it.
  doc.basePath = u"outer";
  EXPECT_EQ(JsonBasePath(doc), u"outer");
  EXPECT_EQ(JsonGetText(doc, u"x"), u"1");
  JsonParse(doc, u"{}");
  EXPECT_TRUE(doc.basePath.empty());
}

// One case: the input text, the same text after the call (it is trimmed in place), the resulting
// node type, and the whole document as written.
struct SetCase {
  const char16_t* text;
  const char16_t* trimmed;
  int type;
  const char16_t* written;
};

TEST(JsonSetNodeFromText, Cases) {
  const SetCase cases[] = {
      {u"123", u"123", kJsonString, u"{\"v\":\"123\"}"},
      {u"  sha1 \u3000", u"sha1", kJsonString, u"{\"v\":\"sha1\"}"},
      {u"", u"", kJsonString, u"{\"v\":\"\"}"},
      {u"'quoted' as is", u"'quoted' as is", kJsonString, u"{\"v\":'quoted' as is}"},
      {u"[1,2]", u"[1,2]", kJsonArray, u"{\"v\":[1, 2]}"},
      {u"{\"k\":true}", u"{\"k\":true}", kJsonObject, u"{\"v\":{\"k\":true}}"},
      // A plain value holding quotes, backslashes or control characters stays valid JSON.
      {u"my \"pic\"\\a\tb\x01.jpg", u"my \"pic\"\\a\tb\x01.jpg", kJsonString,
       u"{\"v\":\"my \\\"pic\\\"\\\\a\\tb\\u0001.jpg\"}"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.text));
    rg_DorvaneJSONLei doc;
    rg_DorvaneJSONJieDian* node = JsonFindNode(doc, u"v", 1);
    ASSERT_NE(node, nullptr);
    // This dummy child checks that setting from text replaces any earlier children.
    node->children.push_back(std::make_unique<rg_DorvaneJSONJieDian>());  // replaced
    std::u16string text = c.text;
    JsonSetNodeFromText(*node, text);
    // The argument itself is trimmed in place, including the trailing ideographic space U+3000.
    EXPECT_EQ(text, c.trimmed);
    EXPECT_EQ(node->type, c.type);
    EXPECT_EQ(node->name, u"\"v\"");
    // Plain text is quoted and escaped, text that already starts with a quote is written as is,
    // and '[' or '{' text is parsed into an array or an object.
    EXPECT_EQ(JsonGetText(doc, u""), c.written);
  }
}

}  // namespace

namespace {

// Creating by path refuses what would exhaust memory or the stack; the document stays usable.
TEST(JsonCreate, HugeIndexesAndDeepPathsAreRefused) {
  rg_DorvaneJSONLei doc;
  JsonParse(doc, u"{\"a\":[1]}");
  // Index and occurrence counts this large are refused instead of being padded out.
  EXPECT_EQ(JsonFindNode(doc, u"a[2000000000]", 1), nullptr);
  EXPECT_EQ(JsonFindNode(doc, u"b->2147483647", 1), nullptr);
  EXPECT_EQ(JsonFindNode(doc, u"c->99999999", 1), nullptr);
  EXPECT_EQ(JsonFindNode(doc, std::u16string(3000, u'k') + u"->99999", 1), nullptr);
  std::u16string deep;
  for (int i = 0; i < 20000; ++i) deep += i ? u".x" : u"x";
  // A path 20000 steps deep is refused as well.
  EXPECT_EQ(JsonFindNode(doc, deep, 1), nullptr);
  // Refused creations leave no partial nodes behind.
  EXPECT_EQ(JsonGetText(doc, u""), u"{\"a\":[1]}");
  // Reasonable creations still work.
  EXPECT_NE(JsonFindNode(doc, u"a[3]", 1), nullptr);
  EXPECT_NE(JsonFindNode(doc, u"p.q.r", 1), nullptr);
  // Within the limits, a[3] pads with empty strings and p.q.r builds nested objects.
  EXPECT_EQ(JsonGetText(doc, u""), u"{\"a\":[1, \"\", \"\", \"\"], \"p\":{\"q\":{\"r\":\"\"}}}");
}

}  // namespace
