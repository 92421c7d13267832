// The common file dialog. Its filter is the system's "description|patterns|description|patterns"
// text, patterns separated by ";". The dialog can be replaced (tests).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/window_handle.h"

// The common file open and save dialog.
class rg_TongYongDuiHuaKuang {
 public:
  int mode = 0;              // 0 open, 1 save
  bool multiSelect = false;  // open mode: several files at once
  std::u16string title;
  std::u16string filter;  // "文本文件(*.txt)|*.txt|全部文件(*.*)|*.*"
  int filterIndex = 1;    // the preselected filter entry, from 1
  std::u16string initialFolder;
  std::u16string fileName;             // proposed name (save) or the first chosen file
  std::vector<std::u16string> chosen;  // every chosen file, in the dialog's order
};

struct DialogFilterEntry {
  std::u16string description;
  std::vector<std::u16string> patterns;
};
// Splits the filter text into its entries; a description without patterns is dropped.
std::vector<DialogFilterEntry> ParseDialogFilter(const std::u16string& filter);

// Shows the dialog owned by the window (0: the main window) and fills chosen and fileName; false
// when it was cancelled.
bool FileDialogShow(rg_TongYongDuiHuaKuang& dialog, WindowHandle owner);
using FileDialogHandler = std::function<bool(rg_TongYongDuiHuaKuang& dialog, WindowHandle owner)>;
void SetFileDialogHandler(FileDialogHandler handler);
