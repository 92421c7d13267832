// The first meaningful line of a text (a failure-code page, an option text).
#pragma once

#include <string>

// The first line that still holds text after trimming and removing HTML tags, stripped and
// trimmed. Unless keepSource is set, that line and its line break are removed from the source,
// whose lone CR and LF become CRLF. Empty, with the source unchanged, when no line has text.
std::u16string TakeFirstTextLine(std::u16string& source, int keepSource);
