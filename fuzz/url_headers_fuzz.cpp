// URL helpers and file names from addresses and response headers: whatever an address or a
// header holds, the name or path built from it stays safe inside the save folder.
#include "foundation/file_helpers.h"
#include "foundation/url_parts.h"
#include "fuzz_input.h"
#include "web/url_helpers.h"
#include "web/web_access.h"

namespace {

// Every name of a relative path is safe.
void CheckRelativePath(std::u16string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find(u'/', start);
    if (slash == std::u16string_view::npos) slash = path.size();
    const std::u16string_view name = path.substr(start, slash - start);
    FUZZ_CHECK(fuzz::IsSafeName(name));
    if (slash < path.size()) FUZZ_CHECK(!name.empty());
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::u16string address = input.Next();
  const std::u16string prefix = input.Next();
  std::vector<std::u16string> lines;
  for (std::u16string line = input.Next(); !line.empty(); line = input.Next())
    lines.push_back(line);

  FUZZ_CHECK(fuzz::IsSafeName(FileNameFromHeaderLines(lines)));

  for (int mode = 0; mode <= 3; ++mode) {
    for (int local = 0; local <= 1; ++local) {
      std::u16string folder = u"/save/";
      AppendSaveFileName(folder, ByteBuffer{1, 2}, mode, address, prefix, input.Flags(), u"jpg",
                         local);
      FUZZ_CHECK(folder.starts_with(u"/save/"));
      CheckRelativePath(std::u16string_view(folder).substr(6));
    }
  }
  FUZZ_CHECK(fuzz::IsSafeName(ValidFileNameCopy(address, 0)));
  CheckRelativePath(ValidFileNameCopy(address, 1));
  ImageFileNameFromUrl(address, 0, 1, u"jpg");
  std::u16string fixed = address;
  EnsureHttpScheme(fixed);
  std::u16string encoded = address;
  UrlPercentEncode(encoded);
  for (char16_t c : encoded) FUZZ_CHECK(c < 0x80 && c != u' ' && c != u'\r' && c != u'\n');
  UrlHostPart(address, input.Flags() & 1);
  PathFileNamePart(address, 1);
  PathExtensionPart(address, 1);
  return 0;
}
