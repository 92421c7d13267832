// The lenient JSON reader and writer: it never fails, accepts single or double quotes, bare
// names, text around the values and several top-level values, and keeps every name and value in
// its raw spelling (quotes and escapes included), so writing a parsed tree reproduces its tokens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Node types.
inline constexpr int kJsonBare = 0;    // number, true, false, null or an unquoted word
inline constexpr int kJsonString = 1;  // a quoted string
inline constexpr int kJsonObject = 2;
inline constexpr int kJsonArray = 3;

// Objects and arrays nested deeper than this are skipped by the parser, so that hostile input
// cannot exhaust the stack.
inline constexpr int kJsonMaxDepth = 512;

class rg_DorvaneJSONJieDian;
// A child holder: a node owns its children through these.
using rg_DorvaneJSONKanTao = std::unique_ptr<rg_DorvaneJSONJieDian>;

// One node of a JSON document.
class rg_DorvaneJSONJieDian {
 public:
  int type = kJsonBare;
  std::u16string name;   // raw member name; empty for array elements
  std::u16string value;  // raw scalar value; empty for objects and arrays
  std::vector<rg_DorvaneJSONKanTao> children;
  int depth = 0;                            // nesting level at parse time; informational
  rg_DorvaneJSONJieDian* parent = nullptr;  // not owned

  rg_DorvaneJSONJieDian() = default;
  // Deep copies; the copied children point at their new parents, the node's own parent
  // reference is taken over as it is.
  rg_DorvaneJSONJieDian(const rg_DorvaneJSONJieDian& other);
  rg_DorvaneJSONJieDian& operator=(const rg_DorvaneJSONJieDian& other);

  // Back to an empty node (type 0, no name, value or children); the parent stays.
  void Reset();
  int ChildCount() const { return static_cast<int>(children.size()); }
  rg_DorvaneJSONJieDian& AppendChild();
  // True for the node that stands for "not found" (JsonEmptyNode).
  bool IsNullNode() const;
};

// The immutable empty node handed back where a path finds nothing; safe on any thread.
const rg_DorvaneJSONJieDian& JsonEmptyNode();

// A JSON document.
class rg_DorvaneJSONLei {
 public:
  rg_DorvaneJSONLei() = default;
  rg_DorvaneJSONLei(const rg_DorvaneJSONLei& other);
  rg_DorvaneJSONLei& operator=(const rg_DorvaneJSONLei& other);

  std::u16string sourceText;  // the text being parsed; emptied when parsing ends
  rg_DorvaneJSONJieDian root;
  int64_t sourceLength = 0;
  rg_DorvaneJSONJieDian* baseNode = nullptr;  // when set, paths start here
  std::u16string basePath;                    // else, when set, put in front of every path
  int separatorFlag = 0;                      // 0: "." separates path steps, else "/"
};

// Parses the text into the document's root (replacing the whole tree) and returns the root's
// type: 2 or 3 by the last top-level value, 0 when the text holds no "{" or "[". An empty text
// parses "{}"; "-1" parses the document's stored source text again.
int JsonParse(rg_DorvaneJSONLei& doc, std::u16string_view text, int noRelink = 0);

// Parses one object or array that opens after start into the node; returns where it ended.
int64_t JsonParseLevel(rg_DorvaneJSONLei& doc, int64_t start, rg_DorvaneJSONJieDian& node,
                       int depth);

// Points every child's parent at its holder, through the whole subtree.
void JsonRelinkParents(rg_DorvaneJSONJieDian& node);

// A scalar's value unquoted, or an object's or array's written form.
std::u16string JsonNodeToText(const rg_DorvaneJSONJieDian& node);
// Appends the members of an object or array in the written form: ", " between members, ":"
// between a member's raw name and its value (a member without a name is its value alone), no
// escaping added. What the parser built reads back from this form as the same document.
void JsonWriteMembers(const rg_DorvaneJSONJieDian& node, std::u16string& out, int depth);
// count plus the length of every name and scalar value in the subtree.
int64_t JsonTextLength(const rg_DorvaneJSONJieDian& node, int64_t count);

// A value without its enclosing quotes, trimmed; other values unchanged. Escapes stay.
std::u16string JsonUnquote(std::u16string_view value);

// The copy operations behind the copy constructors and assignments.
void JsonNodeCopyFrom(rg_DorvaneJSONJieDian& target, const rg_DorvaneJSONJieDian& source);
void JsonDocCopyFrom(rg_DorvaneJSONLei& target, const rg_DorvaneJSONLei& source);

// True for the characters the JSON scanner treats as blanks: codes below 33 and U+3000.
inline bool JsonIsBlank(char16_t c) { return c < 33 || c == 0x3000; }
std::u16string JsonTrimBlanks(std::u16string_view text);
