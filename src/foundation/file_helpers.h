// Files, folders and paths: valid file names, folder listings by name patterns, trailing
// separators, the program's folder, writing whole files safely, dropped files and folders, the
// keyboard's modifier keys and a backward byte search.
//
// Paths use "/". Texts typed by the user or stored with "\" go through NormalizePathSeparators
// once, where they enter. Names that begin with "." count as hidden.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/core/text.h"
#include "platform/core/window_handle.h"

class rg_DorvaneWenBenShuZuLei;

// A name of dots and blanks only: "." or ".." once the blanks and dots that some file systems
// trim from a name's end are gone.
bool IsDotName(std::u16string_view name);

// Cuts a name to the file system's 255 UTF-8 bytes, keeping a short extension and never splitting
// a surrogate pair; a name that fits stays as it is.
void FitNameBytes(std::u16string& name);

inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-8 length of the character at i (a surrogate pair counts once, at its first unit); units
// receives the character's code units.
int Utf8Bytes(std::u16string_view s, size_t i, int& units);

// Every "\" turned into "/": the one place where user-typed and stored paths get native separators.
std::u16string NormalizePathSeparators(std::u16string path);

// The "/"-separated names of a relative path that stay inside the folder it is appended to:
// empty names and names of dots and blanks only ("." , "..", ".. ") are dropped.
std::vector<std::u16string> SafePathNames(std::u16string_view path);

// Replaces the characters a file name cannot hold by their full-width forms (":" -> U+FF1A, "\" and
// "/" -> U+FF3C and U+FF0F ...), removes the control characters U+0000..U+001F, and cuts the text
// to 200 characters and every name in it to 255 UTF-8 bytes, keeping a short extension and never
// splitting a surrogate pair; a name of dots and blanks only gets full-width dots. With
// keepSeparators the text is a relative path: "/" and "\" separate names, and empty names and names
// of dots and blanks only are dropped, so the result never leaves the folder it is appended to.
void MakeValidFileName(std::u16string& text, int keepSeparators);
std::u16string ValidFileNameCopy(const std::u16string& text, int keepSeparators);

// The path without one trailing "/", and with one ("" gives "/").
std::u16string WithoutTrailingBackslash(const std::u16string& path);
std::u16string WithTrailingBackslash(const std::u16string& path);

// The folder that holds the program's own files (configuration, "ini", caches): the executable's
// folder when it is writable, else the per-user data folder. Empty when neither can be found.
std::u16string ProgramDirectoryWithoutBackslash();
// The same with a trailing "/".
std::u16string ProgramDirectory();
// The executable's own folder with a trailing "/" (to start the program itself again).
std::u16string ModuleDirectory();

// Small file services that the rest of the system calls by these names.
bool PathExists(const std::u16string& path);
// True when the name itself is a symbolic link (whether or not it leads anywhere).
bool IsSymbolicLink(const std::u16string& path);
[[nodiscard]] bool DirectoryCreate(const std::u16string& path);  // with all missing parents
// The whole of a regular file; empty, with ok false, when it cannot be read, is no regular file
// (a FIFO, a device) or does not fit in memory.
ByteBuffer FileReadAll(const std::u16string& path, bool* ok = nullptr);

// Writes the whole buffer over the file (its folder must exist), through a temporary file beside it
// as SaveBytesToFile does; 1 when every byte was written. A link at the name is replaced by the
// file, never written through.
[[nodiscard]] int FileWriteAll(const std::u16string& path, const ByteBuffer& bytes);
// The same without flushing to the disk, for files that can be fetched again (downloads): the
// target never holds part of the bytes while the program runs, but a power cut soon after may
// leave the old file, an empty one or the new one.
[[nodiscard]] int FileWriteAllUnsynced(const std::u16string& path, const ByteBuffer& bytes);

// Writes the whole buffer to a temporary file in the target's folder (created with its parents)
// and renames it over the target, so the old file stays whole until the new one is complete.
// 1 when every byte was written, else 0; an empty buffer makes an empty file. The new file keeps
// the old one's permission bits and reaches the disk before the rename (and the rename before the
// call returns when it replaces a file), so a power cut leaves the old file or the new one. A link
// at the name is replaced, so the file it named stays as it was.
[[nodiscard]] int SaveBytesToFile(const std::u16string& path, const ByteBuffer& bytes);
// The same for the program's own settings files, where a link at the name is the user's choice:
// the file it names is replaced and the link stays.
[[nodiscard]] int SaveSettingsFile(const std::u16string& path, const ByteBuffer& bytes);

// Creates the file for writing from its start (its folder must exist), never through what stood at
// the name: a file, a link or a hard link there is removed first and the open follows no link, so
// no file elsewhere is written or cut. A descriptor, or -1 (an empty path, a folder at the name, a
// name that cannot be created).
int CreateFileAnew(const std::u16string& path);
// The same as a stream ("wb"); null when it cannot be created.
std::FILE* CreateStreamAnew(const std::u16string& path);

// True when folder is root or lies below it (by its names: no "." or "..") and every folder from
// root down to it that exists is a real folder or a link that leads to a folder inside root, so
// that nothing written below folder lands outside root. Folders that do not exist yet count as
// inside: they are made as real folders. root itself may be a link.
bool FolderStaysInside(const std::u16string& folder, const std::u16string& root);
// The same check while making the missing folders (root with its parents, then each folder below
// it as a real one). False, with nothing made below the first link that leads out, when a folder
// on the way leads out of root or cannot be made.
[[nodiscard]] bool DirectoryCreateInside(const std::u16string& folder, const std::u16string& root);

// Steps of the save through a temporary file. A test makes one fail (as a full disk or a folder
// that refuses files would) for every save until it is cleared with kNone: this runs the failure
// paths whatever rights the test has.
enum class SaveStep { kNone, kCreate, kWrite, kSync, kRename };
void SetSaveFault(SaveStep step);
// Tells a test of each flush to the disk (kSync) and each file taking its final name (kRename)
// that a save has made, with that final name, so that it can see which saves are durable and in
// what order. Null (the program's state) tells nobody.
using SaveStepRecorder = void (*)(SaveStep step, const char* target);
void SetSaveStepRecorder(SaveStepRecorder recorder);

// Mount points (each with a trailing "/") in place of drive letters.
std::vector<std::u16string> ListLogicalDrives();

// Lists the files (or, with listFolders, the visible sub-folders) of a folder whose names match any
// of the "|"-separated patterns ("*" and "?", ASCII case folded, "*.*" matches every name). The
// output holds bare names with the folder (and "/") as its prefix. Returns the item count; 0 and
// the output untouched for an empty folder text.
int ListFilesByPatterns(const std::u16string& folder, const std::u16string& patterns,
                        rg_DorvaneWenBenShuZuLei& output, int listFolders);
// One pattern; with deduplicate, names already in taken (which may be null then) are skipped and
// new ones put in it. The count of the output, or 0 when the folder cannot be read.
int ListFileNames(const std::u16string& folder, const std::u16string& pattern,
                  rg_DorvaneWenBenShuZuLei& output, int deduplicate,
                  std::unordered_set<std::u16string>* taken);
int ListSubdirectoryNames(const std::u16string& folder, const std::u16string& pattern,
                          rg_DorvaneWenBenShuZuLei& output, int deduplicate,
                          std::unordered_set<std::u16string>* taken);
// 1 when the folder holds a visible sub-folder.
int HasSubdirectories(const std::u16string& folder);

// 1 when the key (16 Shift, 17 Ctrl, 18 Alt) is down.
int IsKeyDown(int virtualKey);

// Offset of the last occurrence of pattern that ends at or before endPosition (clamped to the
// size); -1 for a negative end, an empty pattern or no match.
int ByteBufferFindLastChecked(const ByteBuffer& bytes, const ByteBuffer& pattern, int endPosition);

// One path per line (CRLF between lines) for the dropped paths: files as they are, folders as the
// user answers the one question the drop asks (their own files, their whole trees, or nothing),
// files filtered by the patterns. With Ctrl down, bare names without extension. Paths that no
// longer exist are skipped; linked folders met inside a tree are not entered.
std::u16string DroppedPathsToText(const std::vector<std::u16string>& paths,
                                  const std::u16string& patterns, WindowHandle ownerWindow);
// The recursion under DroppedPathsToText; answer: 0 not asked, 1 own files, 2 whole tree, 3 none.
void CollectDroppedPaths(int& answer, const rg_DorvaneWenBenShuZuLei& paths, std::u16string& result,
                         const std::u16string& patterns, WindowHandle ownerWindow, int namesOnly);

// The foundation library's file writer. Copies share one open file, which is closed when the last
// of them goes; equality means sharing the same file.
class rg_DorvaneWenJianDouXieLei {
 public:
  rg_DorvaneWenJianDouXieLei();
  // Opens for writing as a new file (CreateFileAnew: never through a link); a file open before is
  // closed first. False for an empty path or when the file cannot be opened.
  [[nodiscard]] bool OpenForWriting(const std::u16string& path);
  // True only when a file is open and every byte was written.
  [[nodiscard]] bool WriteBytes(const ByteBuffer& bytes);
  void Close();
  bool IsOpen() const;
  // Makes this object share a fresh, closed file (the reset of the class).
  void Reset();
  friend bool operator==(const rg_DorvaneWenJianDouXieLei& a, const rg_DorvaneWenJianDouXieLei& b) {
    return a.handle_ == b.handle_;
  }

 private:
  struct Handle;
  std::shared_ptr<Handle> handle_;
};
