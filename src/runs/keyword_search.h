// The keyword panel's options as the run reads them, and the texts the run builds from them: the
// image search address, the address-only line, the picture test and the names of a keyword's
// folder and text file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "web/web_access.h"

struct KeywordSettings {
  std::u16string keywords = u"外星人|人工智能";
  int sizeIndex = 0;             // "尺寸": 0 默认 .. 4 壁纸
  int typeIndex = 0;             // "类型": 0 默认, 1 动态, 2 静态
  int colourIndex = 0;           // "颜色"
  std::u16string colourItem;     // the selected colour item's text, "红(red)"
  std::u16string saveDirectory;  // empty: the program's folder + "关键词采集图片"
  std::u16string countText = u"全部";
  int namingIndex = 3;  // "保存文件名": 0 图片名, 1 图片路径, 2 图片标题, 3 自动
  std::u16string threadText = u"10";
  std::u16string proxy;  // address, user and password as the request takes them
  std::u16string templateText = u"无";
  std::u16string searchHost;  // scheme and host of the image search service
  // A picture may not pass this many bytes (after content decoding); 0 or less: no limit.
  int64_t pictureLimit = kDefaultPictureLimit;
};

// Host + "/j?q=" + keyword + "&inact=0&t=" type + "&sn=" 30 * page + "&pn=30" [+ "&color="]
// [+ "&zoom="].
std::u16string BuildImageSearchUrl(const KeywordSettings& settings, const std::u16string& keyword,
                                   int page);
// The search service's home address ("/" after the host), the referer of its requests.
std::u16string ImageSearchHome(const std::u16string& host);
// The proxy a search request uses: none for an empty text, "无" or a hint item.
std::u16string SearchRequestProxy(const std::u16string& proxyText);
// The keywords of the list: "|" and line breaks separate them, blanks around them go.
std::vector<std::u16string> SplitKeywordList(const std::u16string& text);
// True in address-only mode (a template other than "" and "无").
bool IsAddressOnlyTemplate(const std::u16string& templateText);

// One search result's six fields.
struct SearchResultItem {
  std::u16string title, width, height, size, type, address;
};
// The template with its tokens replaced by the item's fields.
std::u16string FillAddressTemplate(const std::u16string& templateText,
                                   const SearchResultItem& item);
// "\u" or "%u" and four hexadecimal digits become that character; nothing else changes.
void DecodeUnicodeEscapes(std::u16string& text);

// A keyword made a valid name for its folder and text file ("_" when nothing is left).
std::u16string KeywordFileName(const std::u16string& keyword);
