// Address helpers around each download: the save path and file name, completing the scheme,
// percent-encoding a query value, and decoding character references and script escapes.
#pragma once

#include <string>

#include "platform/core/text.h"

// A picture's file name or extension from its address: the extension (gif, png, jpg, jpeg, webp,
// bmp, wbmp, tif, tiff, in the address's spelling) or defaultExtension. extensionOnly gives the
// extension alone; keepName the file title, "@" and the query ("/" as "-"), "." and the extension;
// neither a random name of 5 to 10 letters and digits, "." and the extension.
std::u16string ImageFileNameFromUrl(const std::u16string& url, int extensionOnly, int keepName,
                                    const std::u16string& defaultExtension);

// Naming modes of AppendSaveFileName.
enum SaveNameMode { kSaveNameOwn = 0, kSaveNamePath = 1, kSaveNameTitle = 2, kSaveNameCrc = 3 };

// Turns folder into the full save path of a download: a "/" is closed on, then by mode the source's
// own name (0), its address path mirrored as sub-folders and its name (1), the prefix, the sequence
// number (when not 0) and the extension (2), or the CRC-32 of the bytes and the extension (3); any
// other mode adds nothing. Names from the address are made valid; empty, "." and ".." path parts
// are dropped, so the path never leaves the folder; when that leaves no name (a source of dots and
// separators only), the CRC-32 name of mode 3 is used. With local set, source is a local file path.
void AppendSaveFileName(std::u16string& folder, const ByteBuffer& bytes, int mode,
                        const std::u16string& source, const std::u16string& prefix, int sequence,
                        const std::u16string& defaultExtension, int local);

// "https:" put before an address that starts with "//".
std::u16string FixProtocolRelativeUrl(const std::u16string& address);
// Fixes a protocol-relative address in place, then returns it with "http://" in front unless it
// starts with "http" in any case.
std::u16string EnsureHttpScheme(std::u16string& address);

// Percent-encodes one query value: UTF-8 bytes from 0x80, LF, CR, blank, "%", "+", "&", "=", "?"
// and "#" become %XX (upper-case); everything else stays.
void UrlPercentEncode(std::u16string& text);
std::u16string UrlPercentEncodeCopy(const std::u16string& text);

// Upper-case hexadecimal digits of a non-negative value, at least two; empty for a negative one.
std::u16string HexDigits(int value);

// The "&name; &#number;" lines of the named character references that DecodeHtmlEntities knows.
const std::u16string& HtmlEntityTable();

// Mode 0 decodes script escapes (\uXXXX, %uXXXX, \n and \r\n as CRLF, \t, \x as x); mode 1
// character references (&#NN;, &#xHHHH;, &name; from HtmlEntityTable); any other mode the numeric
// references only. &#0; and values beyond U+10FFFF give U+FFFD, values above U+FFFF a pair.
void DecodeHtmlEntities(std::u16string& text, int mode);
