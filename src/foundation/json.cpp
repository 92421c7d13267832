#include "foundation/json.h"

#include <algorithm>
#include <array>

#include "foundation/text_utils.h"

namespace {

constexpr int64_t kNone = -2;  // no position (positions start at -1 for the whole text)

// The characters that can change the scanner's state.
constexpr std::array<bool, 128> kSpecialChars = [] {
  std::array<bool, 128> table{};
  for (char c : std::string_view("\\{}[]\"':,")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// The source text from a to b inclusive without leading and trailing blanks.
std::u16string Token(const char16_t* s, int64_t a, int64_t b) {
  while (a <= b && JsonIsBlank(s[a])) ++a;
  while (b >= a && JsonIsBlank(s[b])) --b;
  if (b < a) return {};
  return std::u16string(s + a, static_cast<size_t>(b - a + 1));
}

// Skips an object or array nested too deep to build: returns the position of its closing
// bracket (or the last position), counting brackets without recursion.
int64_t SkipNestedValue(const char16_t* s, int64_t p, int64_t length) {
  int64_t open = 0;
  char16_t quote = 0;
  for (; p < length; ++p) {
    const char16_t c = s[p];
    if (c == u'\\') {
      ++p;
    } else if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'{' || c == u'[') {
      ++open;
    } else if (c == u'}' || c == u']') {
      if (--open == 0) return p;
    }
  }
  return length - 1;
}

// Whether a bare token (a name or value without quotes) reads back as itself: it holds no
// character that changes the scanner's state unless escaped. A bare piece of a malformed text can
// span a string already taken, or a ":"; written back as it stands, it would read as other
// members, and the text would change at every read-write round.
bool IsCleanBareToken(std::u16string_view token) {
  for (size_t i = 0; i < token.size(); ++i) {
    const char16_t c = token[i];
    if (c == u'\\') {
      ++i;
    } else if (c < 128 && kSpecialChars[c]) {
      return false;
    }
  }
  return !token.empty() && token.back() != u'\\';
}

// Whether a quoted token is one string: its quote opens it, ends it and appears nowhere between
// unescaped.
bool IsCleanString(std::u16string_view token) {
  if (token.size() < 2 || token.back() != token.front()) return false;
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    if (token[i] == u'\\') {
      ++i;
      if (i + 1 >= token.size()) return false;  // the closing quote escaped
    } else if (token[i] == token.front()) {
      return false;
    }
  }
  return true;
}

bool IsCleanToken(std::u16string_view token) {
  if (token.empty()) return true;
  if (token.front() == u'"' || token.front() == u'\'') return IsCleanString(token);
  return IsCleanBareToken(token);
}

// Appends a member, unless a part of it would not read back as itself (see above).
void AppendChildWith(rg_DorvaneJSONJieDian& node, std::u16string name, std::u16string value,
                     int type) {
  if (!IsCleanToken(name)) return;
  if (type == kJsonBare ? !IsCleanBareToken(value) : !IsCleanString(value)) return;
  rg_DorvaneJSONJieDian& child = node.AppendChild();
  child.name = std::move(name);
  child.value = std::move(value);
  child.type = type;
}

void WriteValue(const rg_DorvaneJSONJieDian& node, std::u16string& out) {
  if (node.type == kJsonObject || node.type == kJsonArray) {
    out += node.type == kJsonObject ? u'{' : u'[';
    JsonWriteMembers(node, out, 0);
    out += node.type == kJsonObject ? u'}' : u']';
  } else {
    out += node.value;
  }
}

// The index path from the root down to node, when node lies in root's tree.
bool IndexPath(const rg_DorvaneJSONJieDian& root, const rg_DorvaneJSONJieDian* node,
               std::vector<size_t>& path) {
  while (node && node != &root) {
    const rg_DorvaneJSONJieDian* parent = node->parent;
    if (!parent) return false;
    auto it = std::find_if(parent->children.begin(), parent->children.end(),
                           [&](const rg_DorvaneJSONKanTao& c) { return c.get() == node; });
    if (it == parent->children.end()) return false;
    path.push_back(static_cast<size_t>(it - parent->children.begin()));
    node = parent;
  }
  std::reverse(path.begin(), path.end());
  return node == &root;
}

}  // namespace

rg_DorvaneJSONJieDian::rg_DorvaneJSONJieDian(const rg_DorvaneJSONJieDian& other)
    : type(other.type),
      name(other.name),
      value(other.value),
      depth(other.depth),
      parent(other.parent) {
  children.reserve(other.children.size());
  for (const rg_DorvaneJSONKanTao& child : other.children) {
    children.push_back(std::make_unique<rg_DorvaneJSONJieDian>(*child));
    children.back()->parent = this;
  }
}

rg_DorvaneJSONJieDian& rg_DorvaneJSONJieDian::operator=(const rg_DorvaneJSONJieDian& other) {
  JsonNodeCopyFrom(*this, other);
  return *this;
}

void rg_DorvaneJSONJieDian::Reset() {
  type = kJsonBare;
  name.clear();
  value.clear();
  children.clear();
  depth = 0;
}

rg_DorvaneJSONJieDian& rg_DorvaneJSONJieDian::AppendChild() {
  children.push_back(std::make_unique<rg_DorvaneJSONJieDian>());
  rg_DorvaneJSONJieDian& child = *children.back();
  child.parent = this;
  return child;
}

bool rg_DorvaneJSONJieDian::IsNullNode() const { return this == &JsonEmptyNode(); }

const rg_DorvaneJSONJieDian& JsonEmptyNode() {
  static const rg_DorvaneJSONJieDian empty;
  return empty;
}

rg_DorvaneJSONLei::rg_DorvaneJSONLei(const rg_DorvaneJSONLei& other) {
  JsonDocCopyFrom(*this, other);
}

rg_DorvaneJSONLei& rg_DorvaneJSONLei::operator=(const rg_DorvaneJSONLei& other) {
  JsonDocCopyFrom(*this, other);
  return *this;
}

void JsonNodeCopyFrom(rg_DorvaneJSONJieDian& target, const rg_DorvaneJSONJieDian& source) {
  if (&target == &source) return;
  // Copy first: the source may lie inside the target's own subtree.
  rg_DorvaneJSONJieDian copy(source);
  target.type = copy.type;
  target.name = std::move(copy.name);
  target.value = std::move(copy.value);
  target.depth = copy.depth;
  target.parent = copy.parent;
  target.children = std::move(copy.children);
  for (rg_DorvaneJSONKanTao& child : target.children) child->parent = &target;
}

void JsonDocCopyFrom(rg_DorvaneJSONLei& target, const rg_DorvaneJSONLei& source) {
  if (&target == &source) return;
  target.sourceText = source.sourceText;
  JsonNodeCopyFrom(target.root, source.root);
  target.sourceLength = source.sourceLength;
  target.basePath = source.basePath;
  target.separatorFlag = source.separatorFlag;
  // The base node must point into the copy's own tree, never into the source's.
  target.baseNode = nullptr;
  std::vector<size_t> path;
  if (source.baseNode && IndexPath(source.root, source.baseNode, path)) {
    rg_DorvaneJSONJieDian* node = &target.root;
    for (size_t i : path) node = node->children[i].get();
    target.baseNode = node;
  }
}

std::u16string JsonTrimBlanks(std::u16string_view text) {
  return std::u16string(TrimListBlanks(text));
}

int JsonParse(rg_DorvaneJSONLei& doc, std::u16string_view text, int noRelink) {
  if (text.empty()) text = u"{}";
  if (text != u"-1") doc.sourceText.assign(text.data(), text.size());
  doc.sourceLength = static_cast<int64_t>(doc.sourceText.size());
  doc.root.Reset();
  doc.root.name = u"JSON";

  int64_t d = -1;
  for (;;) {
    const size_t next = doc.sourceText.find_first_of(u"{[", static_cast<size_t>(d + 1));
    if (next == std::u16string::npos) break;
    const int64_t end = JsonParseLevel(doc, d, doc.root, 0);
    if (end <= d) break;
    d = end;
  }

  doc.sourceText = std::u16string();
  if (!noRelink) JsonRelinkParents(doc.root);
  doc.baseNode = nullptr;
  doc.basePath.clear();
  return doc.root.type;
}

int64_t JsonParseLevel(rg_DorvaneJSONLei& doc, int64_t start, rg_DorvaneJSONJieDian& node,
                       int depth) {
  const char16_t* s = doc.sourceText.data();
  const int64_t length =
      std::min<int64_t>(doc.sourceLength, static_cast<int64_t>(doc.sourceText.size()));

  int64_t segmentStart = kNone;
  int64_t stringStart = kNone;
  char16_t quote = 0;
  bool inString = false;
  bool pending = false;
  bool nested = false;
  std::u16string pendingText;
  int64_t lastExamined = start;

  // A bare value ends at p: with a pending name it completes a member, else it is a bare name.
  auto valueStep = [&](int64_t p) {
    segmentStart += 1;
    if (pending) {
      pending = false;
      if (segmentStart <= p - 1) {
        AppendChildWith(node, std::move(pendingText), Token(s, segmentStart, p - 1), kJsonBare);
      }
    } else {
      pending = true;
      pendingText = Token(s, segmentStart, p - 1);
    }
    segmentStart = p;
  };

  for (int64_t p = start + 1; p < length; ++p) {
    lastExamined = p;
    const char16_t c = s[p];

    // Most characters belong to a token and never change the state: pass over them quickly.
    if (c >= 128 || !kSpecialChars[c]) continue;
    if (inString && c != u'\\' && c != quote) continue;

    if (c == u'\\') {
      ++p;  // the escaped character never counts, in strings or outside
      continue;
    }
    if (c == u'{' || c == u'[') {
      if (inString) continue;
      if (segmentStart == kNone) {
        segmentStart = p;
        node.type = c == u'{' ? kJsonObject : kJsonArray;
        node.depth = depth;
        continue;
      }
      if (depth + 1 >= kJsonMaxDepth) {
        p = SkipNestedValue(s, p, length);
        pending = false;
      } else {
        rg_DorvaneJSONJieDian& child = node.AppendChild();
        p = JsonParseLevel(doc, p - 1, child, depth + 1);
        if (pending) {
          // A name that would not read back as itself (see AppendChildWith) is dropped; the
          // nested value stays, as an element without a name.
          if (IsCleanToken(pendingText)) child.name = std::move(pendingText);
          pending = false;
        }
      }
      lastExamined = p;
      nested = true;
      continue;
    }
    const bool closing = c == u'}' || c == u']';
    if (segmentStart == kNone) {
      if (closing) return p;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      // A quote after a closed string opens the next one: read as the end of the closed one
      // again, a run of quotes made every later string span back to the first.
      if (stringStart == kNone || !inString) {
        stringStart = p;
        quote = c;
        inString = true;
      } else if (c == quote) {
        inString = false;
        if (pending) {
          AppendChildWith(node, std::move(pendingText), Token(s, stringStart, p), kJsonString);
          pending = false;
        } else {
          pendingText = Token(s, stringStart, p);
          pending = true;
        }
      }
      continue;
    }
    if (inString || (c != u':' && c != u',' && !closing)) continue;

    bool tail = true;
    if (c == u':') {
      if (pending) segmentStart = p;
    } else if (nested) {
      if (!pending) segmentStart = p;
    } else if (pending && stringStart == kNone) {
      valueStep(p);
      if (closing) return p;
      tail = false;
    } else if (pending) {
      // A string that no ":" followed: an element without a name.
      AppendChildWith(node, std::u16string(), std::move(pendingText), kJsonString);
      pending = false;
      segmentStart = p;
    } else if (stringStart != kNone) {
      segmentStart = p;
    } else {
      // A bare element; empty ones (",," or blanks only) are skipped.
      if (segmentStart < p - 1) {
        std::u16string token = Token(s, segmentStart + 1, p - 1);
        if (!token.empty()) AppendChildWith(node, std::u16string(), std::move(token), kJsonBare);
      }
      segmentStart = p;
      if (closing) return p;
      tail = false;
    }
    if (!tail) continue;

    if (stringStart != kNone) {
      stringStart = kNone;
      inString = false;
      if (closing) return p;
    } else if (nested) {
      nested = false;
      if (closing) return p;
    } else {
      valueStep(p);
      if (closing) return p;
    }
  }
  return lastExamined;
}

void JsonRelinkParents(rg_DorvaneJSONJieDian& node) {
  for (rg_DorvaneJSONKanTao& child : node.children) {
    child->parent = &node;
    if (!child->children.empty()) JsonRelinkParents(*child);
  }
}

std::u16string JsonNodeToText(const rg_DorvaneJSONJieDian& node) {
  if (node.type == kJsonBare || node.type == kJsonString) return JsonUnquote(node.value);
  if (node.type != kJsonObject && node.type != kJsonArray) return node.value;
  std::u16string out;
  // Names and values plus ", " between members and the brackets: one allocation as a rule.
  out.reserve(static_cast<size_t>(JsonTextLength(node, 0)) * 5 / 4 + 16);
  WriteValue(node, out);
  return out;
}

void JsonWriteMembers(const rg_DorvaneJSONJieDian& node, std::u16string& out, int /*depth*/) {
  const bool object = node.type == kJsonObject;
  bool first = true;
  for (const rg_DorvaneJSONKanTao& child : node.children) {
    if (!first) out += u", ";
    first = false;
    // A member without a name is written as its value alone, as it was read.
    if (object && !child->name.empty()) {
      out += child->name;
      out += u':';
    }
    WriteValue(*child, out);
  }
}

int64_t JsonTextLength(const rg_DorvaneJSONJieDian& node, int64_t count) {
  for (const rg_DorvaneJSONKanTao& child : node.children) {
    count += static_cast<int64_t>(child->name.size() + child->value.size());
    if (!child->children.empty()) count = JsonTextLength(*child, count);
  }
  return count;
}

std::u16string JsonUnquote(std::u16string_view value) {
  if (value.empty() || (value[0] != u'"' && value[0] != u'\'')) return std::u16string(value);
  if (value.size() < 2) return {};
  return JsonTrimBlanks(value.substr(1, value.size() - 2));
}
