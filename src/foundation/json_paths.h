// Access to a JSON document by path: member names and "[n]" index steps joined by "." (or by
// "/" when the document's separator flag is set), e.g. "list[3].title" or "conditions[0].key".
// A key step may name the n-th member of that name as "key->n".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"

// Walk modes.
inline constexpr int kJsonRead = 0;
inline constexpr int kJsonCreate = 1;  // creates missing members and elements on the way
inline constexpr int kJsonDelete = 2;

// Splits a path into its steps.
void JsonSplitPath(const rg_DorvaneJSONLei& doc, std::u16string_view path,
                   std::vector<std::u16string>& steps);

// 1 when the raw member name (quoted or bare) equals the key exactly, else 0.
int JsonNameMatches(std::u16string_view rawName, std::u16string_view key);

// The child the step names; with create, missing children are appended. nullptr when none.
rg_DorvaneJSONJieDian* JsonChildByKey(rg_DorvaneJSONJieDian& node, std::u16string_view step,
                                      int create);

// Follows the steps from the start node. Mode 1 creates, and replaces the target's content by a
// copy of the replacement when one is given; mode 2 deletes the target and returns its parent.
rg_DorvaneJSONJieDian* JsonWalkPath(rg_DorvaneJSONLei& doc, rg_DorvaneJSONJieDian* start,
                                    const std::vector<std::u16string>& steps, int mode,
                                    const rg_DorvaneJSONJieDian* replacement = nullptr,
                                    size_t stepIndex = 0);

// The node at the path (from the base node, the base path or the root), or nullptr.
rg_DorvaneJSONJieDian* JsonFindNode(rg_DorvaneJSONLei& doc, std::u16string_view path,
                                    int create = 0);

// The node at the path, or JsonEmptyNode() when it does not resolve. A found node is also
// stored in *found unless found is null; when nothing is found *found is left as it was.
const rg_DorvaneJSONJieDian& JsonGetNode(rg_DorvaneJSONLei& doc, std::u16string_view path,
                                         rg_DorvaneJSONJieDian** found = nullptr);

// The text of the node at the path (JsonNodeToText), empty when it does not resolve. The empty
// path gives the whole document's text. When asked, *found receives the node (or nullptr) and
// *elapsedMs the milliseconds the call took.
std::u16string JsonGetText(rg_DorvaneJSONLei& doc, std::u16string_view path,
                           rg_DorvaneJSONJieDian** found = nullptr, int64_t* elapsedMs = nullptr);

// Replaces the node's content by the value the text denotes; the text is trimmed in place.
// Empty: an empty string; a leading quote: the text as written; a leading "[" or "{": the parsed
// JSON; anything else: a JSON string of the text, with quotes, backslashes and control
// characters escaped.
void JsonSetNodeFromText(rg_DorvaneJSONJieDian& node, std::u16string& text);

// Deletes the node from its parent and returns the parent; a node without parent is reset and
// nullptr returned.
rg_DorvaneJSONJieDian* JsonRemoveNode(rg_DorvaneJSONJieDian& node);

std::u16string JsonBasePath(const rg_DorvaneJSONLei& doc);

// A plain text as a JSON string value: quotes, backslashes and control characters escaped.
std::u16string QuoteJsonString(std::u16string_view text);
