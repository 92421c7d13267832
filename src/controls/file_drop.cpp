/*
 * Keeps one shared list of enabled windows, each paired with the drop object that serves it, and
 * routes the platform's drop callback to that object. FileDropEnable hooks a live window once and
 * adds its record. The window's gone callback and the drop object's destructor each remove
 * records. FileDropDeliver looks the owner up again for every item, so once a record is gone it
 * finds none.
 */
#include "controls/file_drop.h"

#include <algorithm>

#include "platform/drops.h"
#include "platform/window.h"

namespace {
// UI thread only, as every window's drop runs there.
std::vector<rg_DorvaneWenJianTuoFangLeiShuJu>& Targets() {
  // Allocated once and never deleted, so the list is still there for drop objects destroyed during
  // static destruction.
  static auto* targets = new std::vector<rg_DorvaneWenJianTuoFangLeiShuJu>;
  return *targets;
}

void RemoveWhere(bool (*match)(const rg_DorvaneWenJianTuoFangLeiShuJu&, const void*),
                 const void* key) {
  auto& targets = Targets();
  targets.erase(std::remove_if(targets.begin(), targets.end(),
                               [&](const auto& record) { return match(record, key); }),
                targets.end());
}

rg_DorvaneWenJianTuoFangLei* OwnerOf(WindowHandle window) {
  // Returns the first record for the window; FileDropEnable adds at most one record per window.
  for (const auto& record : Targets())
    if (record.window == window) return record.owner;
  return nullptr;
}
}  // namespace

rg_DorvaneWenJianTuoFangLei::rg_DorvaneWenJianTuoFangLei() = default;
rg_DorvaneWenJianTuoFangLei::rg_DorvaneWenJianTuoFangLei(const rg_DorvaneWenJianTuoFangLei& other)
    : windowHandle(other.windowHandle) {}
rg_DorvaneWenJianTuoFangLei& rg_DorvaneWenJianTuoFangLei::operator=(
    const rg_DorvaneWenJianTuoFangLei& other) {
  windowHandle = other.windowHandle;
  return *this;
}

rg_DorvaneWenJianTuoFangLei::~rg_DorvaneWenJianTuoFangLei() {
  FileDropped.Unbind();
  // The windows it served stop taking drops: nothing may call it later.
  for (const auto& record : Targets())
    if (record.owner == this)
      if (WinControl* control = ControlFromHandle(record.window)) WindowRefuseFileDrops(*control);
  // Records are removed only after their windows have been refused, because the loop above reads
  // them.
  RemoveWhere([](const auto& record, const void* key) { return record.owner == key; }, this);
}

void FileDropEnable(rg_DorvaneWenJianTuoFangLei& drop, WindowHandle window) {
  // A window already served keeps its first owner, and this call changes nothing.
  if (OwnerOf(window)) return;
  WinControl* control = ControlFromHandle(window);
  if (!control || !control->HasWindow()) return;
  bool accepted = WindowAcceptFileDrops(
      *control,
      [window](const std::vector<std::u16string>& paths) { FileDropDeliver(window, paths); });
  if (!accepted) return;
  // The window's record is removed when the platform reports its drops gone; window is captured by
  // value and its address serves as the key.
  WindowOnFileDropsGone(*control, [window] {
    RemoveWhere(
        [](const auto& record, const void* key) {
          return record.window == *static_cast<const WindowHandle*>(key);
        },
        &window);
  });
  // Recorded only after the window accepted drops, so a failed enable leaves no record and
  // windowHandle as it was.
  drop.windowHandle = window;
  Targets().push_back({window, &drop});
}

std::vector<rg_DorvaneWenJianTuoFangLeiShuJu> FileDropTargets() { return Targets(); }

std::u16string FileDropExtension(const std::u16string& path) {
  size_t dot = path.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : path.substr(dot);
}

void FileDropDeliver(WindowHandle window, const std::vector<std::u16string>& paths) {
  // count includes empty paths, so each index keeps its place in the drop even when items are
  // skipped.
  int count = static_cast<int>(paths.size());
  for (int index = 0; index < count; ++index) {
    // Looked up per item: a handler may destroy the owner or the window.
    rg_DorvaneWenJianTuoFangLei* owner = OwnerOf(window);
    if (!owner) return;
    const std::u16string& path = paths[static_cast<size_t>(index)];
    if (path.empty()) continue;
    owner->FileDropped.Raise(*owner, count, index, path, FileDropExtension(path));
  }
}
