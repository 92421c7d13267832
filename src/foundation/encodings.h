// Text encodings at the edges where bytes come in or go out: detection (byte-order marks, zero
// bytes, a page's meta charset, a UTF-8 plausibility test, defaults), conversion of byte buffers
// between named encodings, and reading a text file into a text.
//
// Encoding names are compared after ASCII upper-casing. The system code page (GBK), UTF-8 and both
// UTF-16 byte orders are converted directly; every other name goes through iconv with the meaning
// Windows gives it (gb2312 is GBK, iso-8859-1 is CP1252, big5 is CP950 ...). Invalid input bytes
// are substituted and the conversion goes on; a name without a converter is a failure.
#pragma once

#include <string>

#include "platform/core/text.h"

// "\r\n" and one "code page,name,description\r\n" line per known code page.
const std::u16string& CodePageTable();

// The upper-cased name of a code page from CodePageTable ("GBK" for 936); empty when unknown.
std::u16string CodePageName(int codePage);

// 1 when the bytes hold more valid two- and three-byte UTF-8 sequences than invalid bytes (and are
// not all ASCII), else 0.
int IsLikelyUtf8(const ByteBuffer& bytes);

// The charset that the first usable <meta> tag of a page declares, as written; empty when none.
std::u16string FindMetaCharset(const std::u16string& page);

// The encoding name of the bytes. bomLength (may be null) is written only when a byte-order mark
// is found. With searchMeta the page's meta charset is consulted; defaultName is the fallback
// before the system code page.
std::u16string DetectTextEncoding(const ByteBuffer& bytes, bool searchMeta, int* bomLength,
                                  const std::u16string& defaultName);

// The byte-order mark of UTF-8, UTF-16(LE) or UTF-16BE; empty for other names or when flag is 0.
ByteBuffer BomBytesForEncoding(const std::u16string& name, int flag);

// Converts the buffer from the source encoding to the target one, first dropping skipCount bytes
// (a byte-order mark). "ANSI" means defaultName when given, else the system code page; "UTF8" means
// "UTF-8"; the normalised names are written back into source and target. UTF-8 and UTF-16 targets
// get no byte-order mark. Returns false, leaving the buffer as it was, when either name has no
// converter: a caller that writes files keeps its original then. Also false when memory runs out
// (the skipped bytes may then be gone).
[[nodiscard]] bool ConvertTextViaAdodbStream(ByteBuffer& buffer, std::u16string& source,
                                             std::u16string& target, int skipCount,
                                             const std::u16string& defaultName);
// The same for callers that do not want the normalised names back.
[[nodiscard]] bool ConvertTextViaAdodbStream(ByteBuffer& buffer, const std::u16string& source,
                                             const std::u16string& target, int skipCount,
                                             const std::u16string& defaultName);

// The whole text of the bytes in the named encoding, after skipCount bytes (a byte-order mark):
// a zero byte (a zero unit in UTF-16) is a zero character of the text, where the conversions
// here end the text; everything else reads as ConvertTextViaAdodbStream to "UTF-16" reads it
// ("ANSI" and "UTF8" as there, without a default). False when the name has no converter or
// memory runs out.
[[nodiscard]] bool DecodeWholeText(const ByteBuffer& bytes, const std::u16string& name,
                                   int skipCount, std::u16string& text);
// The bytes of the whole text in the named encoding, zero characters included, without a
// byte-order mark; otherwise as ConvertTextViaAdodbStream from "UTF-16" writes them.
[[nodiscard]] bool EncodeWholeText(const std::u16string& text, const std::u16string& name,
                                   ByteBuffer& bytes);
// What a zero character reads as where a text read whole is searched (REPLACEMENT CHARACTER, as
// browsers read one in an address): one character in its place, so every position stays.
constexpr char16_t kZeroReadAs = 0xFFFD;

// In-place byte converters among the system code page, UTF-8 and UTF-16. The ANSI and UTF-8 inputs
// end at their first zero byte; the UTF-16 inputs at their first zero character.
void SwapUtf16ByteOrder(ByteBuffer& buffer);
void AnsiBytesToUtf16Bytes(ByteBuffer& buffer);
void Utf16BytesToAnsiBytes(ByteBuffer& buffer);
void Utf16BytesToUtf8Bytes(ByteBuffer& buffer);
void Utf8BytesToUtf16Bytes(ByteBuffer& buffer);

// Bytes to text in the system ANSI code page or as UTF-16LE, ending at the first zero character.
std::u16string AnsiBytesToText(const ByteBuffer& bytes);
std::u16string Utf16BytesToText(const ByteBuffer& bytes);
std::u16string Utf16BytesToText(const uint8_t* data, size_t size);

// Decodes the buffer (or, when path is not empty, the whole file, copied to rawBytes when that is
// not null) into UTF-16LE bytes. An empty encoding is detected and written back; hadMark (may be
// null) tells whether a byte-order mark was there. A default of "系统默认" or "默认" means none.
// Returns false when the file cannot be read (or is too large to decode) or the encoding has no
// converter; the buffer then holds the bytes read (or nothing) and must not be taken for the text.
[[nodiscard]] bool DecodeTextByEncoding(ByteBuffer& buffer, const std::u16string& path,
                                        std::u16string& encoding, bool* hadMark,
                                        ByteBuffer* rawBytes, const std::u16string& defaultName);

// The file's text, decoded as DecodeTextByEncoding does. ok (may be null) is set to false when the
// file cannot be read or decoded, so that an empty text is never mistaken for an empty file.
std::u16string ReadTextFileDecoded(const std::u16string& path, std::u16string& encoding,
                                   bool* hadMark, const std::u16string& defaultName,
                                   bool* ok = nullptr);
