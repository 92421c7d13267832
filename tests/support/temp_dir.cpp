/*
 * Test helpers for files on disk. TempDir makes a unique folder under the system temp path and
 * removes it, with everything in it, when destroyed; write, read and fifo work on paths relative
 * to that folder. ShotPath chooses where screenshots go, and ReadFixture loads a file's bytes from
 * the folder named by PC_FIXTURES_DIR.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/core/text.h"

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable buffer that ends in
  // exactly those six characters.
  std::string tmpl = (std::filesystem::temp_directory_path() / "pctest-XXXXXX").string();
  // Throwing here means a TempDir never exists without its folder.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Every call below takes ec, so the destructor never throws; each failure is ignored and removal
  // goes as far as it can.
  std::error_code ec;
  // Tests may leave read-only folders behind; give write access back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped so that only folders inside the tree get their rights changed, never a
    // link's target.
    if (!it->is_symlink(ec) && it->is_directory(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  // The iterator does not visit the root itself, so it gets owner rights here.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ShotPath(const std::string& fileName) {
  // A set but empty variable counts as unset.
  if (const char* folder = std::getenv("PC_SHOTS_DIR"); folder && *folder) {
    std::error_code ec;
    // A failure to create the folder is ignored; the path is returned all the same.
    std::filesystem::create_directories(folder, ec);
    return (std::filesystem::path(folder) / fileName).string();
  }
  // A function-local static is made on the first call without PC_SHOTS_DIR and removed at program
  // exit, so all shots of one run share it.
  static const TempDir ownFolder;
  return (ownFolder.path() / fileName).string();
}

std::u16string TempDir::text() const { return Utf8ToText(path_.string()); }

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = path_ / relative;
  // create_directories without an error code throws filesystem_error when it fails.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << bytes;
  return p;
}

std::string TempDir::read(const std::string& relative) const {
  std::ifstream f(path_ / relative, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::filesystem::path TempDir::fifo(const std::string& relative) const {
  std::filesystem::path p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  // Mode 0600 gives read and write to the owner only; mkfifo fails, and this throws, when the path
  // already exists.
  if (mkfifo(p.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  return p;
}

std::string ReadFixture(const std::string& name) {
  std::ifstream f(std::filesystem::path(PC_FIXTURES_DIR) / name, std::ios::binary);
  // Unlike TempDir::read, a file that cannot be opened throws rather than giving empty bytes.
  if (!f) throw std::runtime_error("missing fixture " + name);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
