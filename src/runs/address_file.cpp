/*
 * Writes a file of lines anew as UTF-8 with a byte-order mark and CRLF line ends. Each append is
 * placed at kept_, the end of the earlier complete writes, and a partial append is cut back to
 * that point.
 */
#include "runs/address_file.h"

#include <unistd.h>

#include <cerrno>

#include "foundation/file_helpers.h"
#include "foundation/url_parts.h"
#include "platform/core/text.h"

bool AddressLineFile::Open(const std::u16string& path) {
  Close();
  const std::u16string folder = PathDirectoryPart(path, 1);
  if (!PathExists(folder)) (void)DirectoryCreate(folder);  // else the creation below fails
  fd_ = CreateFileAnew(path);
  if (fd_ < 0) return false;
  // The byte-order mark goes first; if it cannot be written, the file is closed and Open fails.
  if (Append("\xEF\xBB\xBF")) return true;
  Close();
  return false;
}

bool AddressLineFile::WriteLine(const std::u16string& line) {
  return IsOpen() && Append(TextToUtf8(line) + "\r\n");
}

bool AddressLineFile::Append(const std::string& bytes) {
  if (cutFailed_) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    // The offset is kept_ + written, so a short write resumes after the bytes already taken.
    const ssize_t n = pwrite(fd_, bytes.data() + written, bytes.size() - written, kept_ + written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // If cutting back fails, cutFailed_ refuses every later append until Close.
      if (written > 0 && ftruncate(fd_, kept_) != 0) cutFailed_ = true;
      return false;
    }
  }
  kept_ += static_cast<off_t>(written);
  return true;
}

void AddressLineFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  kept_ = 0;
  cutFailed_ = false;
}
