/*
 * Resolves paths against a parsed JSON document. JsonSplitPath turns a dotted or slashed path into
 * steps, JsonChildByKey picks a child by index or by name and occurrence, and JsonWalkPath chains
 * these steps from the root or the base node, with the base path put in front when there is no
 * base node. In create mode, missing members are filled with empty-string placeholders, within
 * limits on count, text and depth; delete mode removes the node it finds. Values set from text are
 * quoted or parsed, so every name and value keeps its raw spelling.
 */
#include "foundation/json_paths.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

#include "foundation/text_utils.h"
#include "platform/core/text.h"

namespace {

// The most members one path step may create: a typed index such as [2000000000] would otherwise
// fill memory with placeholders.
constexpr int kJsonMaxCreatedMembers = 100000;
// The most text the named members of one step may hold between them: each repeats the key, so a
// long key times a large occurrence number would fill memory as well.
constexpr int64_t kJsonMaxCreatedUnits = 1 << 20;

// The integer at the start of a text: leading blanks, a sign, then digits up to the first other
// character; 0 when there are none. Saturates instead of overflowing.
int LeadingInteger(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && JsonIsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // The cap of INT_MAX+1 keeps value*10 far from int64 overflow, and once negated it clamps to
    // exactly INT_MIN: "-99999999999" gives INT_MIN, " +42x" gives 42.
    if (value > INT_MAX) value = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Every piece is trimmed and kept, empty ones included: "a..b" gives "a", "", "b", and an empty
// text gives one empty step.
void SplitAt(std::u16string_view text, char16_t separator, std::vector<std::u16string>& steps) {
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    const std::u16string_view piece =
        text.substr(from, at == std::u16string_view::npos ? std::u16string_view::npos : at - from);
    steps.push_back(JsonTrimBlanks(piece));
    if (at == std::u16string_view::npos) break;
    from = at + 1;
  }
}

bool IsIndexStep(std::u16string_view step) {
  // "[]" also counts as an index step; LeadingInteger then reads "]" as 0.
  return step.size() >= 2 && step.front() == u'[' && step.back() == u']';
}

// A fresh placeholder child as path creation makes it: an empty string value.
rg_DorvaneJSONJieDian& AppendPlaceholder(rg_DorvaneJSONJieDian& node, std::u16string name) {
  rg_DorvaneJSONJieDian& child = node.AppendChild();
  child.name = std::move(name);
  child.value = u"\"\"";
  child.type = kJsonString;
  return child;
}

// Resolves the path as JsonFindNode does, in the given mode.
rg_DorvaneJSONJieDian* ResolvePath(rg_DorvaneJSONLei& doc, std::u16string_view path, int mode) {
  std::vector<std::u16string> steps;
  rg_DorvaneJSONJieDian* start = &doc.root;
  // A base node wins over a base path; the base path is joined to the path with the separator the
  // document currently uses.
  if (doc.baseNode) {
    JsonSplitPath(doc, path, steps);
    start = doc.baseNode;
  } else if (!doc.basePath.empty()) {
    std::u16string full = doc.basePath;
    full += doc.separatorFlag ? u'/' : u'.';
    full += path;
    JsonSplitPath(doc, full, steps);
  } else {
    JsonSplitPath(doc, path, steps);
  }
  return JsonWalkPath(doc, start, steps, mode, nullptr, 0);
}

}  // namespace

std::u16string QuoteJsonString(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  out += u'"';
  for (char16_t c : text) {
    switch (c) {
      case u'"':
        out += u"\\\"";
        break;
      case u'\\':
        out += u"\\\\";
        break;
      case u'\b':
        out += u"\\b";
        break;
      case u'\f':
        out += u"\\f";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'\r':
        out += u"\\r";
        break;
      case u'\t':
        out += u"\\t";
        break;
      default:
        if (c < 0x20) {
          out += u"\\u00";
          out += kLowerHexDigits[c >> 4];
          out += kLowerHexDigits[c & 15];
        } else {
          out += c;
        }
    }
  }
  out += u'"';
  return out;
}

void JsonSplitPath(const rg_DorvaneJSONLei& doc, std::u16string_view path,
                   std::vector<std::u16string>& steps) {
  steps.clear();
  // In slash mode, a leading "/" gives an empty first step, which is dropped. A step that reads
  // back unchanged through LeadingInteger and DecimalText is turned into an index step, so
  // "list/2" walks to element 2.
  if (doc.separatorFlag) {
    SplitAt(path, u'/', steps);
    if (!steps.empty() && steps.front().empty()) steps.erase(steps.begin());
    for (std::u16string& step : steps) {
      if (step == DecimalText(LeadingInteger(step))) step = u"[" + step + u"]";
    }
    return;
  }
  // No steps means the walk returns its start node.
  if (path.empty()) return;

  // list[0] is split as list.[0]; a "[" after "." or "\" is left alone.
  std::u16string dotted;
  dotted.reserve(path.size() + 8);
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == u'[' && i > 0 && path[i - 1] != u'.' && path[i - 1] != u'\\') dotted += u'.';
    dotted += path[i];
  }
  SplitAt(dotted, u'.', steps);
  // Splitting happens first, so a "#46#" inside a step becomes a literal "." that cannot split the
  // path.
  for (std::u16string& step : steps) step = ReplaceInCopy(step, u"#46#", u".");
  // A leading "//" is stripped only when there are at least two steps; a first step that is
  // exactly "//" is dropped.
  if (steps.size() >= 2 && steps.front().starts_with(u"//")) {
    if (steps.front().size() == 2) {
      steps.erase(steps.begin());
    } else {
      steps.front().erase(0, 2);
    }
  }
}

int JsonNameMatches(std::u16string_view rawName, std::u16string_view key) {
  // Quoted raw names compare by their trimmed inner text, bare names exactly, so both "a" with
  // quotes and a bare a match the key a.
  if (!rawName.empty() && (rawName[0] == u'"' || rawName[0] == u'\'')) {
    const std::u16string_view inner =
        rawName.size() >= 2 ? rawName.substr(1, rawName.size() - 2) : std::u16string_view();
    return JsonTrimBlanks(inner) == key ? 1 : 0;
  }
  return rawName == key ? 1 : 0;
}

rg_DorvaneJSONJieDian* JsonChildByKey(rg_DorvaneJSONJieDian& node, std::u16string_view step,
                                      int create) {
  if (IsIndexStep(step)) {
    const int index = LeadingInteger(step.substr(1));
    const int count = node.ChildCount();
    // In create mode, a negative index returns the node itself. A larger index pads with
    // placeholders: with 2 children, [4] appends 3 of them, and the node becomes an array even if
    // it held named members.
    if (index >= 0 && index < count) return node.children[static_cast<size_t>(index)].get();
    if (!create) return nullptr;
    if (index < 0) return &node;
    if (index - count >= kJsonMaxCreatedMembers) return nullptr;
    for (int i = count; i <= index; ++i) AppendPlaceholder(node, std::u16string());
    node.type = kJsonArray;
    node.value.clear();
    return node.children[static_cast<size_t>(index)].get();
  }

  std::u16string_view key = step;
  int occurrence = 0;
  const int arrow = FindArrowMarker(step);
  // When a marker is found, the text two units after it gives the zero-based occurrence among
  // members with the same name.
  if (arrow >= 0) {
    key = step.substr(0, static_cast<size_t>(arrow));
    occurrence = LeadingInteger(JsonTrimBlanks(step.substr(static_cast<size_t>(arrow) + 2)));
  }
  int found = 0;
  for (rg_DorvaneJSONKanTao& child : node.children) {
    // found counts matches, so it holds the total number of matches once the loop ends without a
    // return.
    if (JsonNameMatches(child->name, key) && found++ == occurrence) return child.get();
  }
  if (!create) return nullptr;
  if (occurrence - found >= kJsonMaxCreatedMembers) return nullptr;
  // Refuses when the new members' names would take more than 1<<20 units in all; quoting adds 2
  // units per name.
  if (int64_t{occurrence - found + 1} * static_cast<int64_t>(key.size() + 2) > kJsonMaxCreatedUnits)
    return nullptr;
  std::u16string quotedKey = u"\"" + std::u16string(key) + u"\"";
  // For example, occurrence 2 with one match appends 2 quoted-key members, and the last one
  // appended is the one requested.
  for (int i = found; i <= occurrence; ++i) AppendPlaceholder(node, quotedKey);
  node.type = kJsonObject;
  node.value.clear();
  return node.children.empty() ? nullptr : node.children.back().get();
}

rg_DorvaneJSONJieDian* JsonWalkPath(rg_DorvaneJSONLei& /*doc*/, rg_DorvaneJSONJieDian* start,
                                    const std::vector<std::u16string>& steps, int mode,
                                    const rg_DorvaneJSONJieDian* replacement, size_t stepIndex) {
  rg_DorvaneJSONJieDian* node = start;
  if (mode == kJsonCreate && node) {
    // Creation may not build a tree deeper than the parser reads: every walk over it (copying,
    // writing, freeing) recurses once per level.
    size_t depth = 0;
    // Counts the ancestors, but stops climbing just past kJsonMaxDepth. A start at depth 510 with
    // 3 steps left gives 513, so the walk fails before creating anything.
    for (const rg_DorvaneJSONJieDian* up = node; up->parent && depth <= kJsonMaxDepth;
         up = up->parent)
      ++depth;
    if (stepIndex < steps.size() && depth + (steps.size() - stepIndex) > kJsonMaxDepth)
      return nullptr;
  }
  for (size_t i = stepIndex; node && i < steps.size(); ++i) {
    node = JsonChildByKey(*node, steps[i], mode == kJsonCreate ? 1 : 0);
  }
  if (!node) return nullptr;
  // A node without a parent is only reset. Otherwise the copy takes over the node's own parent,
  // because JsonNodeCopyFrom copies the parent reference as well, and the relink then points the
  // new subtree at its holders.
  if (mode == kJsonCreate && replacement && !replacement->IsNullNode()) {
    if (!node->parent) {
      node->Reset();
    } else {
      rg_DorvaneJSONJieDian copy(*replacement);
      copy.parent = node->parent;
      JsonNodeCopyFrom(*node, copy);
      JsonRelinkParents(*node);
    }
    return node;
  }
  // Returns the parent of the removed node, or nullptr when the node was the root.
  if (mode == kJsonDelete) return JsonRemoveNode(*node);
  return node;
}

rg_DorvaneJSONJieDian* JsonFindNode(rg_DorvaneJSONLei& doc, std::u16string_view path, int create) {
  return ResolvePath(doc, path, create);
}

const rg_DorvaneJSONJieDian& JsonGetNode(rg_DorvaneJSONLei& doc, std::u16string_view path,
                                         rg_DorvaneJSONJieDian** found) {
  rg_DorvaneJSONJieDian* node = ResolvePath(doc, path, kJsonRead);
  if (!node) return JsonEmptyNode();
  // found is left untouched when nothing matches; the caller then gets the shared empty node.
  if (found) *found = node;
  return *node;
}

std::u16string JsonGetText(rg_DorvaneJSONLei& doc, std::u16string_view path,
                           rg_DorvaneJSONJieDian** found, int64_t* elapsedMs) {
  // The time covers both path resolution and text conversion.
  const auto started = std::chrono::steady_clock::now();
  rg_DorvaneJSONJieDian* node = ResolvePath(doc, path, kJsonRead);
  if (found) *found = node;
  std::u16string text = node ? JsonNodeToText(*node) : std::u16string();
  if (elapsedMs) {
    *elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count();
  }
  return text;
}

void JsonSetNodeFromText(rg_DorvaneJSONJieDian& node, std::u16string& text) {
  // The caller's text is trimmed in place. The node keeps its name, and any children it had are
  // dropped.
  text = JsonTrimBlanks(text);
  node.children.clear();
  if (text.empty()) {
    node.value = u"\"\"";
  } else if (text[0] == u'"' || text[0] == u'\'') {
    node.value = text;
  } else if (text[0] == u'[' || text[0] == u'{') {
    node.value.clear();
    rg_DorvaneJSONLei parsed;
    // A bracketed text is parsed without relinking, because the children move into this node and
    // are relinked here; the type becomes 2 or 3.
    node.type = JsonParse(parsed, text, 1);
    node.children = std::move(parsed.root.children);
    JsonRelinkParents(node);
    return;
  } else {
    // Escaped, so that a value holding quotes or backslashes (a file name, say) still gives
    // valid JSON; ordinary values come out as before.
    node.value = QuoteJsonString(text);
  }
  node.type = kJsonString;
}

rg_DorvaneJSONJieDian* JsonRemoveNode(rg_DorvaneJSONJieDian& node) {
  rg_DorvaneJSONJieDian* parent = node.parent;
  if (!parent) {
    node.Reset();
    return nullptr;
  }
  for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
    if (it->get() == &node) {
      // Erasing destroys the node, so the node reference must not be used after this call.
      parent->children.erase(it);
      return parent;
    }
  }
  return nullptr;
}

std::u16string JsonBasePath(const rg_DorvaneJSONLei& doc) { return doc.basePath; }
