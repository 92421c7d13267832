// Turning a piece of HTML into text by cutting its tags out, and optionally whole elements
// (scripts, styles) with their content. Nothing else changes: no character references are decoded
// and white space stays as it is.
#pragma once

#include <string>
#include <string_view>

// Cuts tags from the text in place. The lists hold tag names separated by ",", compared with the
// lower-cased tag names of the text (so only lower-case entries take effect):
// - removeList: when not empty, only tags with these names are cut; "-1" cuts no tag at all;
// - keepList: used when removeList is empty: every tag is cut except these;
// - contentList: every range from a start tag of such a name to the next end tag of that name is
//   cut first, content included;
// - replacement: put in place of every cut range (touching and overlapping ranges merged first).
// A tag runs from "<" to its ">"; a "<" without any ">" after it ends the stripping there. The
// result ends at the first zero character.
void StripHtmlTags(std::u16string& text, std::u16string_view removeList = {},
                   std::u16string_view keepList = {}, std::u16string_view contentList = {},
                   std::u16string_view replacement = {});
