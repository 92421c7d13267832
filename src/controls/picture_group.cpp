/*
 * Keeps three parallel per-index arrays on the group (rendered bitmaps, values and SVG sources),
 * grown together so that an index valid in one is valid in all. PictureGroupSetSvg renders one
 * entry and records its SVG. PictureGroupRerenderAll replays every stored SVG at a new size and
 * defers re-measuring to a single pass. PictureGroupRemeasure keeps the largest width and height,
 * which follow fixedWidth and fixedHeight when these are set. Reads out of range give an empty
 * bitmap.
 */
#include "controls/picture_group.h"

#include <algorithm>

#include "controls/svg_icons.h"

namespace {
bool InRange(const rg_DorvaneTuPianZu& group, int index) {
  return index >= 0 && static_cast<size_t>(index) < group.pictures.size();
}

void Grow(rg_DorvaneTuPianZu& group, size_t count) {
  // The three arrays always have the same number of entries.
  group.pictures.resize(std::max(group.pictures.size(), count));
  // New entries get value 0 and an empty source; Grow never shrinks the arrays.
  group.values.resize(group.pictures.size(), 0);
  group.sources.resize(group.pictures.size());
}
}  // namespace

int PictureGroupSetSvg(rg_DorvaneTuPianZu& group, int index, int resourceId, ByteBuffer svg,
                       int width, int height, bool noScale, bool noRemeasure) {
  if (index < 0 || (width == 0 && height == 0)) return -1;
  Grow(group, static_cast<size_t>(index) + 1);
  size_t i = static_cast<size_t>(index);
  // A size of 0 takes the other one: width 0 and height 24 give 24 x 24, and width 32 with height
  // 0 gives 32 x 32.
  int w = width != 0 ? width : height;
  int h = height != 0 ? height : w;
  if (w == -1 || h == -1) {
    // Store only: the window does not exist yet; a later re-render draws it.
    if (svg.empty()) svg = LoadProgramResource(resourceId, 10);
    group.sources[i] = std::move(svg);
    return index;
  }
  // Resource 0 with no bytes renders again from the stored source. An entry without one is left as
  // it is and its index is returned.
  if (resourceId == 0 && svg.empty()) {
    svg = group.sources[i];
    if (svg.empty()) return index;
  }
  ByteBuffer image = LoadPackedSvgIcon(resourceId, svg, w, h, 0, noScale, 0);
  group.pictures[i] = AppBitmapFromImageBytes(image);
  group.values[i] = 0;
  group.sources[i] = std::move(svg);
  // PictureGroupRerenderAll passes noRemeasure and measures once after its loop.
  if (!noRemeasure) PictureGroupRemeasure(group);
  return index;
}

void PictureGroupRerenderAll(rg_DorvaneTuPianZu& group, int width, int height, bool noScale) {
  int w = width != 0 ? width : height;
  int h = height != 0 ? height : w;
  // A store-only size would store each entry's empty request over its source: only re-measure.
  bool storeOnly = w == -1 || h == -1;
  for (size_t i = 0; i < group.pictures.size() && !storeOnly; ++i)
    PictureGroupSetSvg(group, static_cast<int>(i), 0, {}, width, height, noScale, true);
  PictureGroupRemeasure(group);
}

void PictureGroupRemeasure(rg_DorvaneTuPianZu& group) {
  group.largestWidth = 0;
  group.largestHeight = 0;
  for (size_t i = 0; i < group.pictures.size(); ++i) {
    group.largestWidth =
        std::max(group.largestWidth, PictureGroupWidth(group, static_cast<int>(i)));
    group.largestHeight =
        std::max(group.largestHeight, PictureGroupHeight(group, static_cast<int>(i)));
  }
}

int PictureGroupWidth(const rg_DorvaneTuPianZu& group, int index) {
  if (group.fixedWidth != 0) return group.fixedWidth;
  return InRange(group, index) ? group.pictures[static_cast<size_t>(index)].Width() : 0;
}

int PictureGroupHeight(const rg_DorvaneTuPianZu& group, int index) {
  if (group.fixedHeight != 0) return group.fixedHeight;
  return InRange(group, index) ? group.pictures[static_cast<size_t>(index)].Height() : 0;
}

rg_WeiTuDuiXiangLei PictureGroupGet(const rg_DorvaneTuPianZu& group, int index) {
  return InRange(group, index) ? group.pictures[static_cast<size_t>(index)] : rg_WeiTuDuiXiangLei();
}
