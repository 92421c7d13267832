/*
 * Splits addresses and paths into parts with plain string searches; nothing is decoded or
 * validated. The path helpers split at the last separator, chosen by slash: nonzero means '/',
 * zero means '\'. The title and extension helpers then split that file name at its last dot.
 */
#include "foundation/url_parts.h"

namespace {

char16_t SeparatorFor(int slash) { return slash != 0 ? u'/' : u'\\'; }

}  // namespace

std::u16string UrlHostPart(std::u16string_view address, int withScheme) {
  size_t slashes = address.find(u"//");
  size_t start = slashes == std::u16string_view::npos ? 0 : slashes + 2;
  size_t end = address.find(u'/', start);
  if (end == std::u16string_view::npos) end = address.size();
  std::u16string host(address.substr(start, end - start));
  if (withScheme != 0) {
    size_t scheme = address.find(u"://");
    if (scheme != std::u16string_view::npos) host.insert(0, address.substr(0, scheme + 3));
  }
  return host;
}

std::u16string PathDirectoryPart(std::u16string_view path, int slash) {
  size_t last = path.rfind(SeparatorFor(slash));
  if (last == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, last));
}

std::u16string PathFileNamePart(std::u16string_view path, int slash) {
  size_t last = path.rfind(SeparatorFor(slash));
  if (last == std::u16string_view::npos) return std::u16string(path);
  return std::u16string(path.substr(last + 1));
}

std::u16string PathFileTitlePart(std::u16string_view path, int slash) {
  std::u16string name = PathFileNamePart(path, slash);
  size_t dot = name.rfind(u'.');
  // Only the last dot counts, so "a.tar.gz" gives the title "a.tar" and the extension "gz". The
  // name ".ini" gives an empty title and the extension "ini".
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

std::u16string PathExtensionPart(std::u16string_view path, int slash) {
  std::u16string name = PathFileNamePart(path, slash);
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  return name.substr(dot + 1);
}

std::u16string EnsureTrailingSlash(std::u16string_view text) {
  std::u16string out(text);
  // An empty text becomes "/".
  if (out.empty() || out.back() != u'/') out.push_back(u'/');
  return out;
}
