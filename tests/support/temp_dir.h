// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder as a UTF-16 text with "/" separators and no trailing separator.
  std::u16string text() const;
  // Writes a file (creating parent folders) and returns its full path.
  std::filesystem::path write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  // Makes a named pipe (a file that is no regular file and blocks a plain reader) and returns its
  // full path.
  std::filesystem::path fifo(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// Where a test saves a screenshot for a person to look at: in the folder that PC_SHOTS_DIR names
// (made when missing), else in a temporary folder of this test program that goes when it ends, so
// that runs never share a folder.
std::string ShotPath(const std::string& fileName);

// Reads a file under tests/fixtures as bytes.
std::string ReadFixture(const std::string& name);
