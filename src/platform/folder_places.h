// The user's places on disk for the folder tree: special folders, the mounted file systems a user
// browses, the trash, renaming without replacing, and opening a folder with the desktop. Every
// service sits behind a replaceable provider so that tests run on a temporary folder tree.
// Folder paths end with "/"; an empty text means the place does not exist.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class SpecialFolder {
  kDesktop,
  kDocuments,
  kFavourites,    // bookmarks; Linux has no such folder
  kFonts,         // the user's fonts, else the system's
  kStartMenu,     // the user's application entries
  kPrograms,      // the system's application entries
  kStartup,       // autostart entries
  kAppData,       // the user's data folder
  kSystemRoot,    // the system's installation
  kSystemBinary,  // the system's programs
  kTemp,
};

// A mounted file system: its label (may be empty) and its root, kept apart so that a label never
// changes where the item leads.
struct MountPlace {
  std::u16string label;
  std::u16string root;  // ends with "/"
  bool system = false;  // the file system the operating system runs from
};

struct FolderPlaces {
  std::function<std::u16string(SpecialFolder)> specialFolder;
  // The root, the home folder and the mounted file systems a user browses (no /proc, /sys, /dev,
  // snapshots or pseudo file systems), in a stable order.
  std::function<std::vector<MountPlace>()> mounts;
  // Moves a file or folder into the trash; false (and nothing deleted) when that fails.
  std::function<bool(const std::u16string& path)> moveToTrash;
  // Renames; fails when the target exists, never replaces it.
  std::function<bool(const std::u16string& from, const std::u16string& to)> rename;
  // Opens a folder in the desktop's file manager.
  std::function<bool(const std::u16string& folder)> openFolder;
};

// The services in use: the installed provider's members, the real ones for the empty members.
std::u16string SpecialFolderPath(SpecialFolder which);
std::vector<MountPlace> ListMountPlaces();
bool MoveToTrash(const std::u16string& path);
bool RenameNoReplace(const std::u16string& from, const std::u16string& to);
bool OpenFolderWithDesktop(const std::u16string& folder);

// Installs a provider (tests); an empty value restores the real services.
void SetFolderPlaces(FolderPlaces places);

// Whether a mount point is one a user browses (the filter of ListMountPlaces).
bool IsBrowsableMount(const std::u16string& root, const std::u16string& fileSystemType,
                      const std::u16string& device);
