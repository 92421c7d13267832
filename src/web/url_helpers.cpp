#include "web/url_helpers.h"

#include <unordered_map>

#include "foundation/digests.h"
#include "foundation/file_helpers.h"
#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "platform/core/text.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Named references and their code points; five rows differ from HTML on purpose (emsp is the
// ideographic space, nbsp a plain blank, circ, ring and ieth name Latin letters).
struct NamedReference {
  const char16_t* name;
  int codePoint;
};
constexpr NamedReference kNamedReferences[] = {
    {u"emsp", 12288}, {u"quot", 34},    {u"amp", 38},     {u"lt", 60},      {u"gt", 62},
    {u"nbsp", 32},    {u"iexcl", 161},  {u"Aacute", 193}, {u"aacute", 225}, {u"cent", 162},
    {u"circ", 194},   {u"acirc", 226},  {u"pound", 163},  {u"Atilde", 195}, {u"atilde", 227},
    {u"curren", 164}, {u"auml", 228},   {u"yen", 165},    {u"ring", 197},   {u"aring", 229},
    {u"brvbar", 166}, {u"AElig", 198},  {u"aelig", 230},  {u"sect", 167},   {u"Ccedil", 199},
    {u"ccedil", 231}, {u"uml", 168},    {u"Egrave", 200}, {u"egrave", 232}, {u"copy", 169},
    {u"Eacute", 201}, {u"eacute", 233}, {u"ordf", 170},   {u"Ecirc", 202},  {u"ecirc", 234},
    {u"laquo", 171},  {u"Euml", 203},   {u"euml", 235},   {u"not", 172},    {u"Igrave", 204},
    {u"igrave", 236}, {u"shy", 173},    {u"Iacute", 205}, {u"iacute", 237}, {u"reg", 174},
    {u"Icirc", 206},  {u"icirc", 238},  {u"macr", 175},   {u"Iuml", 207},   {u"iuml", 239},
    {u"deg", 176},    {u"ETH", 208},    {u"ieth", 240},   {u"plusmn", 177}, {u"Ntilde", 209},
    {u"ntilde", 241}, {u"sup2", 178},   {u"Ograve", 210}, {u"ograve", 242}, {u"sup3", 179},
    {u"Oacute", 211}, {u"oacute", 243}, {u"acute", 180},  {u"Ocirc", 212},  {u"ocirc", 244},
    {u"micro", 181},  {u"Otilde", 213}, {u"otilde", 245}, {u"para", 182},   {u"Ouml", 214},
    {u"ouml", 246},   {u"middot", 183}, {u"times", 215},  {u"divide", 247}, {u"cedil", 184},
    {u"Oslash", 216}, {u"oslash", 248}, {u"sup1", 185},   {u"Ugrave", 217}, {u"ugrave", 249},
    {u"ordm", 186},   {u"Uacute", 218}, {u"uacute", 250}, {u"raquo", 187},  {u"Ucirc", 219},
    {u"ucirc", 251},  {u"frac14", 188}, {u"Uuml", 220},   {u"uuml", 252},   {u"frac12", 189},
    {u"Yacute", 221}, {u"yacute", 253}, {u"frac34", 190}, {u"THORN", 222},  {u"thorn", 254},
    {u"iquest", 191}, {u"szlig", 223},  {u"yuml", 255},   {u"Agrave", 192}, {u"agrave", 224},
    {u"ldquo", 8220}, {u"rdquo", 8221},
};

// The table's rows as a map, read once; the decoder runs on many workers at once.
const std::unordered_map<std::u16string, int>& NamedReferenceMap() {
  static const std::unordered_map<std::u16string, int> map = [] {
    std::unordered_map<std::u16string, int> m;
    for (const auto& row : kNamedReferences) m.emplace(row.name, row.codePoint);
    return m;
  }();
  return map;
}

int HexValue(char16_t c) { return HexDigitValue(c); }

// Four hex digits at text[at..at+3] as one code unit; -1 when one is not a digit.
int FourHexDigits(const std::u16string& text, size_t at) {
  int value = 0;
  for (size_t k = 0; k < 4; ++k) {
    int d = HexValue(text[at + k]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiAlnum(char16_t c) {
  return IsAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out.push_back(kReplacement);
  } else if (cp > 0xFFFF) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Decodes the reference at text[i] == '&' into out; returns the index after it, or 0 when the "&"
// starts no reference.
size_t DecodeReference(const std::u16string& text, size_t i, bool named, std::u16string& out) {
  const size_t n = text.size();
  if (i + 1 >= n) return 0;
  if (text[i + 1] == u'#') {
    if (i + 2 < n && text[i + 2] == u'x') {
      // Every hex digit belongs to the number, which a ";" ends.
      size_t j = i + 3;
      uint32_t value = 0;
      while (j < n && HexValue(text[j]) >= 0) {
        value = std::min<uint32_t>(value * 16 + HexValue(text[j]), 0x110000);  // saturates
        ++j;
      }
      if (j == i + 3 || j >= n || text[j] != u';') return 0;
      AppendCodePoint(out, value);
      return j + 1;
    }
    size_t j = i + 2;
    uint32_t value = 0;
    while (j < n && IsAsciiDigit(text[j])) {
      value = std::min<uint32_t>(value * 10 + (text[j] - u'0'), 0x110000);  // saturates
      ++j;
    }
    if (j == i + 2 || (j < n && text[j] != u';')) return 0;
    AppendCodePoint(out, value);
    return j < n ? j + 1 : j;
  }
  if (!named) return 0;
  size_t j = i + 1;
  while (j < n && IsAsciiAlnum(text[j])) ++j;
  if (j == i + 1 || (j < n && text[j] != u';')) return 0;
  std::u16string name = text.substr(i + 1, j - i - 1);
  const auto& map = NamedReferenceMap();
  auto found = map.find(name);
  if (found != map.end() && found->second != 0)
    AppendCodePoint(out, static_cast<uint32_t>(found->second));
  else
    out += u"&" + name + u";";
  return j < n ? j + 1 : j;
}

// Decodes the script escape at text[i] ('\' or '%'); returns the index after it, or 0 when the
// character starts no escape.
size_t DecodeEscape(const std::u16string& text, size_t i, std::u16string& out) {
  const size_t n = text.size();
  if (i + 1 >= n) return 0;
  char16_t next = text[i + 1];
  if (next == u'u') {
    if (i + 6 > n) return 0;  // the text ends before the fourth digit
    int unit = FourHexDigits(text, i + 2);
    if (unit < 0) return 0;
    out.push_back(static_cast<char16_t>(unit));
    return i + 6;
  }
  if (text[i] == u'%') return 0;
  switch (next) {
    case u'r':
      // "\r\n" written out gives one line break: the "\n" that follows supplies it.
      if (i + 3 < n && text[i + 2] == u'\\' && text[i + 3] == u'n') return i + 2;
      out.push_back(u'\r');
      break;
    case u'n':
      out += u"\r\n";
      break;
    case u't':
      out.push_back(u'\t');
      break;
    default:
      out.push_back(next);
  }
  return i + 2;
}

// Splits a relative path at "/" and "\" and keeps only names that stay inside the folder it is
// appended to: empty names and names of dots and blanks only are dropped, control characters
// removed; the others are names of an existing file's path and stay as they are.
std::u16string SafeRelativePath(const std::u16string& path) {
  std::u16string out;
  // No control character reaches a name: a zero would cut it short, to ".." say.
  std::u16string clean = NormalizePathSeparators(path);
  std::erase_if(clean, [](char16_t c) { return c < 0x20; });
  for (std::u16string& name : SafePathNames(clean)) {
    FitNameBytes(name);  // a real file's names already fit
    if (!out.empty()) out += u'/';
    out += name;
  }
  return out;
}

std::u16string WithoutSchemes(const std::u16string& source) {
  return ReplaceInCopy(ReplaceInCopy(source, u"https://", u""), u"http://", u"");
}

}  // namespace

std::u16string ImageFileNameFromUrl(const std::u16string& url, int extensionOnly, int keepName,
                                    const std::u16string& defaultExtension) {
  size_t question = url.find(u'?');
  std::u16string path = url.substr(0, question);
  std::u16string query;
  if (question != std::u16string::npos) {
    query = ReplaceInCopy(url.substr(question + 1), u"/", u"-");
    if (!query.empty()) query = u"@" + query;
  }
  auto extensionOf = [](const std::u16string& p) {
    return PathExtensionPart(p, p.find(u'/') != std::u16string::npos ? 1 : 0);
  };
  std::u16string extension = extensionOf(path);
  if (extension.empty()) extension = extensionOf(ReplaceInCopy(path, u"=", u"."));
  for (char16_t stop : {u'?', u'!', u'@', u'/'}) {
    size_t at = extension.find(stop);
    if (at != std::u16string::npos) extension.resize(at);
  }
  size_t equals = extension.rfind(u'=');
  if (equals != std::u16string::npos) extension = extension.substr(equals + 1);
  if (!TextInSeparatedList(extension, u"gif|png|jpg|jpeg|webp|bmp|wbmp|tif|tiff", u"|", true))
    extension.clear();
  const std::u16string& chosen = extension.empty() ? defaultExtension : extension;
  if (extensionOnly) return chosen;
  if (keepName) return PathFileTitlePart(path, 1) + query + u"." + chosen;
  return MakeRandomText(5, 10, true, true, true) + u"." + chosen;
}

void AppendSaveFileName(std::u16string& folder, const ByteBuffer& bytes, int mode,
                        const std::u16string& source, const std::u16string& prefix, int sequence,
                        const std::u16string& defaultExtension, int local) {
  folder = WithTrailingBackslash(folder);
  auto extension = [&] {
    return local ? PathExtensionPart(NormalizePathSeparators(source), 1)
                 : ImageFileNameFromUrl(source, 1, 0, defaultExtension);
  };
  switch (mode) {
    case kSaveNameOwn: {
      std::u16string name = local ? PathFileNamePart(NormalizePathSeparators(source), 1)
                                  : ImageFileNameFromUrl(source, 0, 1, defaultExtension);
      folder += ValidFileNameCopy(name, 0);
      break;
    }
    case kSaveNamePath: {
      std::u16string copy = NormalizePathSeparators(WithoutSchemes(source));
      if (local) {
        // A file D:/pics/a.jpg goes to D盘/pics/a.jpg under the folder.
        folder += SafeRelativePath(ReplaceInCopy(copy, u":", u"盘"));
        break;
      }
      std::u16string subfolder = ValidFileNameCopy(PathDirectoryPart(copy, 1), 1);
      if (!subfolder.empty()) folder += subfolder + u"/";
      folder += ValidFileNameCopy(ImageFileNameFromUrl(source, 0, 1, defaultExtension), 0);
      break;
    }
    case kSaveNameTitle: {
      std::u16string number = sequence != 0 ? DecimalText(sequence) : u"";
      folder += ValidFileNameCopy(prefix + number + u"." + extension(), 0);
      break;
    }
    case kSaveNameCrc:
      folder += ValidFileNameCopy(Crc32HexText(bytes) + u"." + extension(), 0);
      break;
    default:
      return;
  }
  // A source named only by dots and separators ("..", "../") leaves no name, and the folder itself
  // would be written to: the automatic name of the bytes stands in for it.
  if (folder.back() == u'/') {
    std::u16string type = extension();
    if (type.empty()) type = defaultExtension;
    folder += ValidFileNameCopy(Crc32HexText(bytes) + (type.empty() ? u"" : u"." + type), 0);
  }
}

std::u16string FixProtocolRelativeUrl(const std::u16string& address) {
  if (address.size() >= 2 && address[0] == u'/' && address[1] == u'/') return u"https:" + address;
  return address;
}

std::u16string EnsureHttpScheme(std::u16string& address) {
  address = FixProtocolRelativeUrl(address);
  std::u16string head = address.substr(0, 4);
  if (TextToLowerAscii(head) != u"http") return u"http://" + address;
  return address;
}

void UrlPercentEncode(std::u16string& text) {
  ByteBuffer bytes = TextToUtf8Bytes(text);
  std::u16string out;
  out.reserve(bytes.size() * 3);
  for (uint8_t b : bytes) {
    // "#" too: the request core cuts addresses at it, so a raw one would lose the rest.
    if (b >= 0x80 || b == '\n' || b == '\r' || b == ' ' || b == '%' || b == '+' || b == '&' ||
        b == '=' || b == '?' || b == '#') {
      out.push_back(u'%');
      out += HexDigits(b);
    } else {
      out.push_back(b);
    }
  }
  text = std::move(out);
}

std::u16string UrlPercentEncodeCopy(const std::u16string& text) {
  std::u16string copy = text;
  UrlPercentEncode(copy);
  return copy;
}

std::u16string HexDigits(int value) {
  if (value < 0) return {};
  std::u16string out;
  unsigned v = static_cast<unsigned>(value);
  do {
    out.insert(out.begin(), kUpperHexDigits[v % 16]);
    v /= 16;
  } while (v >= 16);
  out.insert(out.begin(), kUpperHexDigits[v]);
  return out;
}

const std::u16string& HtmlEntityTable() {
  static const std::u16string table = [] {
    std::u16string t;
    for (const auto& row : kNamedReferences) {
      if (!t.empty()) t += u"\r\n";
      t += u'&';
      t += row.name;
      t += u"; &#";
      t += DecimalText(row.codePoint);
      t += u';';
    }
    return t;
  }();
  return table;
}

void DecodeHtmlEntities(std::u16string& text, int mode) {
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    char16_t c = text[i];
    size_t next = 0;
    if (mode == 0 && (c == u'\\' || c == u'%'))
      next = DecodeEscape(text, i, out);
    else if (mode != 0 && c == u'&')
      next = DecodeReference(text, i, mode == 1, out);
    if (next == 0) {
      out.push_back(c);
      ++i;
    } else {
      i = next;
    }
  }
  text = std::move(out);
}
