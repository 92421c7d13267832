// Decoding bytes under every charset name the tool maps (and the one a page declares), detection,
// conversion between charsets and character references: nothing reads outside its buffer, and
// UTF-8 and UTF-16 decode what they encode.
#include <algorithm>

#include "foundation/encodings.h"
#include "fuzz_input.h"
#include "web/url_helpers.h"

namespace {

// Every name of the code page table, plus the names the tool hands to iconv under its own name.
const std::vector<std::u16string>& CharsetNames() {
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> out;
    const std::u16string& table = CodePageTable();
    size_t line = 0;
    while ((line = table.find(u"\r\n", line)) != std::u16string::npos) {
      line += 2;
      const size_t comma = table.find(u',', line);
      if (comma == std::u16string::npos) break;
      const size_t next = table.find(u',', comma + 1);
      if (next == std::u16string::npos) break;
      out.push_back(table.substr(comma + 1, next - comma - 1));
    }
    for (const char16_t* extra :
         {u"UTF-16", u"UTF-16BE", u"UTF-16LE", u"UTF-32", u"unicode", u"GB18030", u"BIG5-HKSCS",
          u"ISO-2022-CN-EXT", u"ISO-2022-JP", u"UTF-7", u"x-no-such"})
      out.push_back(extra);
    return out;
  }();
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const ByteBuffer bytes(data + 2, data + size);
  const auto& names = CharsetNames();
  const std::u16string& name = names[data[0] % names.size()];

  ByteBuffer converted = bytes;
  (void)ConvertTextViaAdodbStream(converted, name, u"UTF-16", data[1] % 4, u"");  // must not crash
  std::u16string decoded;
  const std::string charset = TextToUtf8(name);
  if (DecodeWithCharset(charset.c_str(), bytes.data(), bytes.size(), decoded)) {
    ByteBuffer encoded;
    EncodeWithCharset(charset.c_str(), decoded, encoded);
  }
  int mark = 0;
  const std::u16string detected = DetectTextEncoding(bytes, (data[1] & 4) != 0, &mark, u"");
  // A mark is 0, 2 or 3 bytes long (a buffer shorter than a mark it begins counts as marked).
  FUZZ_CHECK(mark == 0 || mark == 2 || mark == 3);
  ByteBuffer buffer = bytes;
  std::u16string encoding;
  (void)DecodeTextByEncoding(buffer, u"", encoding, nullptr, nullptr, u"");

  // Read whole, the bytes give what the conversion gives wherever that reads them all: when they
  // hold no zero character (and, in UTF-16, no odd last byte, which the conversion drops). In
  // UTF-8 and the system code page each zero byte is a zero character.
  const int skip = data[1] % 4;
  std::u16string whole;
  if (DecodeWholeText(bytes, name, skip, whole)) {
    const ByteBuffer rest(bytes.begin() + std::min<size_t>(skip, bytes.size()), bytes.end());
    const std::u16string upper = TextToUpperAscii(name);
    const bool utf16 = upper == u"UTF-16" || upper == u"UTF-16LE" || upper == u"UTF-16BE";
    if (whole.find(u'\0') == std::u16string::npos && (!utf16 || rest.size() % 2 == 0))
      FUZZ_CHECK(whole == Utf16BytesToText(converted));
    if (upper == u"UTF-8" || upper == u"GBK")
      FUZZ_CHECK(std::count(whole.begin(), whole.end(), u'\0') ==
                 std::count(rest.begin(), rest.end(), 0));
    // Written whole and read back, the text stays, zeros included, where the encoding holds
    // every character.
    ByteBuffer written;
    std::u16string again;
    if ((upper == u"UTF-8" || utf16) && !fuzz::HasLoneSurrogate(whole)) {
      FUZZ_CHECK(EncodeWholeText(whole, name, written));
      FUZZ_CHECK(DecodeWholeText(written, name, 0, again) && again == whole);
    }
  }

  // UTF-8 and UTF-16 round trips of whatever text the bytes gave.
  const std::u16string text =
      Utf8ToText(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(Utf8ToText(TextToUtf8(text)) == text);
  FUZZ_CHECK(Utf16BytesToText(TextToUtf16LeBytes(text)) == text.substr(0, text.find(u'\0')));

  // Character references and script escapes: no lone surrogate is ever made from a number.
  fuzz::Input input(data, size);
  std::u16string references = input.Whole();
  const bool hadLone = fuzz::HasLoneSurrogate(references);
  DecodeHtmlEntities(references, 1 + data[1] % 2);
  if (!hadLone) FUZZ_CHECK(!fuzz::HasLoneSurrogate(references));
  std::u16string escapes = input.Whole();
  DecodeHtmlEntities(escapes, 0);
  FindMetaCharset(input.Whole());
  return 0;
}
