#include "runs/picture_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

// Only the header readers are used: stbi_info_from_memory reads a picture's size without its
// pixels. Static, so that no other user of the library in the program clashes with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>

#include "foundation/digests.h"
#include "foundation/encodings.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"

bool IsPictureBody(const ByteBuffer& body) {
  if (body.empty()) return false;
  auto zero = std::find(body.begin(), body.end(), uint8_t{0});
  std::u16string text = TextToLowerAscii(AnsiBytesToText(ByteBuffer(body.begin(), zero)));
  return text.find(u"</") == std::u16string::npos || text.find(u"</svg>") != std::u16string::npos;
}

std::u16string ContentDigestKey(const ByteBuffer& body) {
  return Sha1HexText(body) + DecimalText(static_cast<int64_t>(body.size()));
}

bool PathStaysInside(const std::u16string& path, const std::u16string& folder) {
  if (folder.empty() || folder.back() != u'/' || !path.starts_with(folder) ||
      path.size() == folder.size())
    return false;
  std::u16string_view rest = std::u16string_view(path).substr(folder.size());
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(u'/', start);
    if (end == std::u16string_view::npos) end = rest.size();
    std::u16string_view part = rest.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    start = end + 1;
  }
  return true;
}

std::u16string FreeFileName(const std::u16string& path,
                            const std::unordered_set<std::u16string>& reserved) {
  auto taken = [&](const std::u16string& candidate) {
    return reserved.count(candidate) != 0 || PathExists(candidate);
  };
  if (!taken(path)) return path;
  for (int n = 1;; ++n) {
    std::u16string candidate = NumberedFileName(path, n);
    if (!taken(candidate)) return candidate;
  }
}

std::u16string NumberedFileName(const std::u16string& path, int n) {
  std::u16string name =
      PathDirectoryPart(path, 1) + u"/" + PathFileTitlePart(path, 1) + u"_" + DecimalText(n);
  std::u16string extension = PathExtensionPart(path, 1);
  if (!extension.empty()) name += u"." + extension;
  return name;
}

std::u16string NextContentName(const std::u16string& path, int from, size_t size,
                               std::unordered_set<std::u16string>& reserved, int& number,
                               bool& free) {
  for (number = from;; ++number) {
    std::u16string candidate = number == 0 ? path : NumberedFileName(path, number);
    if (reserved.count(candidate) != 0) continue;
    // Nothing there (a link that leads nowhere is replaced by the write, as for a free name).
    free = !PathExists(candidate);
    if (free) {
      reserved.insert(candidate);
      return candidate;
    }
    // Only a regular file of the same size may hold the same bytes: a folder or a link is
    // another name's, and a file of another size is another picture.
    struct stat st;
    if (lstat(TextToUtf8(candidate).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) == size)
      return candidate;
  }
}

bool FileHoldsBytes(const std::u16string& path, const ByteBuffer& bytes) {
  // Non-blocking and without following a link: only the regular file at the name is read.
  const int fd = open(TextToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) == bytes.size();
  uint8_t chunk[65536];
  size_t at = 0;
  while (same) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == bytes.size();
      break;
    }
    const size_t got = static_cast<size_t>(n);
    same = got <= bytes.size() - at && std::memcmp(chunk, bytes.data() + at, got) == 0;
    at += got;
  }
  close(fd);
  return same;
}

bool PictureSizeFromHeader(const ByteBuffer& bytes, int& width, int& height) {
  width = height = 0;
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) != 1 ||
      w <= 0 || h <= 0)
    return false;
  width = w;
  height = h;
  return true;
}
