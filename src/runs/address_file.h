// A run's file of picture addresses (the address-only template of the keyword and whole-site
// runs): created anew, the UTF-8 byte-order mark first, then one line at a time.
#pragma once

#include <sys/types.h>

#include <string>

class AddressLineFile {
 public:
  AddressLineFile() = default;
  ~AddressLineFile() { Close(); }
  AddressLineFile(const AddressLineFile&) = delete;
  AddressLineFile& operator=(const AddressLineFile&) = delete;

  // Creates the file anew (its folder too when missing; never through a link or another file's
  // name) and writes the mark. False, with nothing open, when either fails.
  bool Open(const std::u16string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Appends the line and CRLF. A line is in the file whole or not at all: a write that stops
  // part-way (a full disk) is cut back to the last line end, so room that comes back later never
  // joins a piece to the next line. False when the line is not in the file.
  bool WriteLine(const std::u16string& line);
  void Close();

 private:
  // Writes the bytes after the whole lines; a piece left by a failure is cut off again.
  bool Append(const std::string& bytes);

  int fd_ = -1;
  off_t kept_ = 0;          // the bytes of the mark and the whole lines
  bool cutFailed_ = false;  // a piece stayed at the end: no line may follow it
};
