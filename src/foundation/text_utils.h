// Free text functions used throughout the system: cutting texts between markers, trimming,
// replacing, line-break normalising, percent-decoding, byte hashing, random texts and the
// Content-Type to file extension table. Positions count UTF-16 code units; -1 is "not found".
// "icase" folds the ASCII letters only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/text.h"

// A start position passed in and the next start passed back; -2 after a failed search.
using PositionHolder = int32_t;

// 36 rows "media type|extension", in priority order (the first row whose type occurs in a
// Content-Type wins). Constant-initialised, so usable from any start-up initialiser.
extern const std::array<std::u16string_view, 36> MimeExtensionTable;

// Index of the first "-" directly followed by ">", else -1.
int FindArrowMarker(std::u16string_view text);

// Cuts the text between a left and a right marker, starting at the holder's position.
// Forward: the first left marker at or after the holder, then the first right marker after it.
// Reverse: the first right marker at or after the holder, then the nearest left marker before it.
// An empty left marker means the text's start, an empty right one its end. On success the holder
// moves past the right marker and the left marker's position is appended to leftPositions (when
// given); on failure the holder becomes -2 and the result is empty.
std::u16string TextBetweenMarkers(std::u16string_view text, std::u16string_view left,
                                  std::u16string_view right, PositionHolder& holder,
                                  bool reverse = false, bool icase = true,
                                  std::vector<int32_t>* leftPositions = nullptr);

// Every non-empty piece between the markers (forward, icase), optionally with the markers
// around it. A null holder starts at 0. Pumps the calling thread's messages at the start and
// then every few milliseconds of the walk.
void TextsBetweenMarkers(std::vector<std::u16string>& out, std::u16string_view text,
                         std::u16string_view left, std::u16string_view right,
                         PositionHolder* holder = nullptr,
                         std::vector<int32_t>* positions = nullptr, bool withMarkers = false);

// Up to count bytes from start; empty when start or count is out of range.
ByteBuffer ByteBufferMidChecked(const ByteBuffer& bytes, int start, int count);

// The blank of list items and trimming: codes 0..32 and the ideographic space U+3000.
inline bool IsListBlank(char16_t c) { return c <= 32 || c == 0x3000; }
// The text without list blanks at either end.
std::u16string_view TrimListBlanks(std::u16string_view text);
// Every occurrence of token in text replaced by value, ASCII letters compared without case.
void ReplaceAllIgnoringCase(std::u16string& text, std::u16string_view token,
                            const std::u16string& value);
// The parts of text between any of the separators, each trimmed of list blanks; empty parts are
// skipped.
std::vector<std::u16string> SplitTrimmedList(const std::u16string& text,
                                             std::u16string_view separators);

// Trims codes 0..32, U+00A0 and U+3000 from both ends.
void TrimSpacesInPlace(std::u16string& text);

// The first character, or a space for an empty text.
char16_t FirstCharOrSpace(std::u16string_view text);

// Removes the first n characters when the prefix is empty or equals them.
void RemovePrefixInPlace(std::u16string& text, int n, std::u16string_view prefix);

// Drops the last character when c is empty or equals it; 1 when one was dropped, else 0.
int DropTrailingCharInPlace(std::u16string& text, std::u16string_view c);

// A copy without the first character when c is empty or equals it.
std::u16string DropLeadingChar(std::u16string_view text, std::u16string_view c);

// Replaces occurrences of find from start on (negative = 0), at most count of them (negative =
// all, 0 = none), exact comparison; inserted replacements are never rescanned.
std::u16string ReplaceInCopy(std::u16string_view text, std::u16string_view find,
                             std::u16string_view replacement, int start = 0, int count = -1);

// Every lone CR and every lone LF becomes the replacement; CR LF pairs stay.
void NormalizeLineBreaks(std::u16string& text, std::u16string_view replacement);

// The one character U+001E, which stands for a line break inside stored values.
std::u16string RecordSeparatorText();

// Decodes %XX escapes of the whole text as UTF-8; "+" and broken escapes stay; a decoded zero
// byte ends the text.
void UrlPercentDecode(std::u16string& text);

// The text's UTF-8 bytes, or its bytes in the ANSI code page; no terminating zero.
ByteBuffer EncodeTextUtf8OrAnsi(std::u16string_view text, bool utf8);

// A 64-bit hash of a byte string (stable across runs: keys of persistent caches and sets).
uint64_t BytesHash64(const ByteBuffer& bytes);

// A random text of min..max characters (bounds in either order) of the enabled kinds.
std::u16string MakeRandomText(int minLength, int maxLength, bool digits, bool lower, bool upper);

// The extension (without dot) of the first table row whose media type occurs in contentType
// (icase), else a copy of the default.
std::u16string ExtensionForContentType(std::u16string_view contentType,
                                       std::u16string_view defaultExtension);

// Every part between separators, empty ones included: "a||b|" gives "a", "", "b", "". An empty
// text has no parts; an empty separator gives the whole text as one part.
std::vector<std::u16string> SplitAtSeparator(std::u16string_view text,
                                             std::u16string_view separator);
