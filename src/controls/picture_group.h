// An indexed set of icons rendered from SVG through the render cache. The SVG of each entry is
// kept beside its bitmap so that the whole group can be rendered again at another size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/core/text.h"

// A group of icons rendered from SVG.
class rg_DorvaneTuPianZu {
 public:
  int32_t largestWidth = 0;  // kept by PictureGroupRemeasure
  int32_t largestHeight = 0;
  std::vector<rg_WeiTuDuiXiangLei> pictures;
  std::vector<int32_t> values;  // 0 whenever the entry is rendered or added
  int32_t fixedWidth = 0;       // when not 0, every entry counts as this wide
  int32_t fixedHeight = 0;
  std::vector<ByteBuffer> sources;

  // A group equals only itself.
  bool operator==(const rg_DorvaneTuPianZu& other) const { return this == &other; }
};

// Sets entry index from an SVG (resource id, or the bytes) and renders it at width x height;
// -1 for a negative index or when both sizes are 0. A width or height of -1 only stores the SVG.
int PictureGroupSetSvg(rg_DorvaneTuPianZu& group, int index, int resourceId, ByteBuffer svg,
                       int width, int height, bool noScale, bool noRemeasure);
// Renders every entry again from its stored SVG (entries without one are skipped), then
// re-measures; a store-only size (-1) renders and stores nothing.
void PictureGroupRerenderAll(rg_DorvaneTuPianZu& group, int width, int height, bool noScale);
void PictureGroupRemeasure(rg_DorvaneTuPianZu& group);
// Out of range an entry reads as empty (0 x 0 unless fixed sizes are set).
int PictureGroupWidth(const rg_DorvaneTuPianZu& group, int index);
int PictureGroupHeight(const rg_DorvaneTuPianZu& group, int index);
rg_WeiTuDuiXiangLei PictureGroupGet(const rg_DorvaneTuPianZu& group, int index);
