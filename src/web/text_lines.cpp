/*
 * Returns the first line that still holds text once trimmed and stripped of HTML tags, reading a
 * CRLF-normalised copy of the source; unless the source is kept, that copy, minus the line,
 * replaces it.
 */
#include "web/text_lines.h"

#include "foundation/text_classes.h"
#include "foundation/text_utils.h"
#include "web/tag_stripper.h"

std::u16string TakeFirstTextLine(std::u16string& source, int keepSource) {
  std::u16string normalised = source;
  NormalizeLineBreaks(normalised, u"\r\n");
  rg_DorvaneDouRuYiHangLei reader;
  reader.content = normalised;
  LineReaderBegin(reader, u"");
  std::u16string line;
  while (reader.position <= reader.lastIndex) {
    LineReaderReadLine(reader, line);
    TrimSpacesInPlace(line);
    if (line.empty()) continue;
    std::u16string stripped = line;
    // With all lists empty, every tag is cut.
    StripHtmlTags(stripped);
    TrimSpacesInPlace(stripped);
    if (stripped.empty()) continue;
    if (!keepSource) {
      // The trimmed line with its break, wherever it first occurs; a last line without a break
      // stays.
      size_t at = normalised.find(line + u"\r\n");
      // A line that lost blanks to trimming no longer matches, so only the normalised copy
      // replaces the source.
      if (at != std::u16string::npos) normalised.erase(at, line.size() + 2);
      source = std::move(normalised);
    }
    return stripped;
  }
  return {};
}
