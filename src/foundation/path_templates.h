// Save-path templates: bracket tokens such as [域名], [年月日], [标题值] and [随机数母8] are
// expanded into the folder and name parts of downloaded files and uploaded object keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Expands the tokens of the template in place. An absent value leaves its token as typed, an
// empty one removes it. Each token is expanded once, wherever it stands, in order of first
// appearance: a value holding a token still to come gets it expanded, a token already expanded
// stays in it as typed, and what its tokens give counts as the value's. Values are made
// path-inert before they are inserted ("/" and "\" become their full-width forms, a value of "."
// or ".." full-width dots, control characters dropped); a name that values helped form never ends
// up "." or ".." (nor dots and blanks only: their dots become full-width) and is cut to 255 UTF-8
// bytes from the values' end. The template's own text is left as typed. Takes time linear in the
// template's length and the values' and the result's.
void ExpandPathTemplate(std::u16string& templateText,
                        std::optional<std::u16string_view> urlName = std::nullopt,
                        std::optional<std::u16string_view> domain = std::nullopt,
                        std::optional<std::u16string_view> titleValue = std::nullopt,
                        std::optional<std::u16string_view> siteDomain = std::nullopt,
                        std::optional<std::u16string_view> site = std::nullopt);

// Drops the characters marked outside (with their marks) from the end of a name until its UTF-8
// form is at most maxBytes, or none is left to drop; unmarked ones stay. A surrogate pair goes or
// stays whole, as its first unit is marked; a lone surrogate counts 3 bytes. Takes time linear in
// the name's length.
void FitOutsideUnits(std::u16string& name, std::vector<bool>& outside, size_t maxBytes);

// Keeps only 0-9, ",", "-" and ".".
void KeepNumberChars(std::u16string& text);

// Reads a length range "a<sep>b": no number gives 0 and 0, one number both bounds, more the
// first two; each part's leading digits count; the bounds are swapped when upper < lower.
void ParseNumberRange(std::u16string_view text, int& lower, int& upper,
                      std::u16string_view separator);
