// The whole-site panel's options as the run reads them, and the rules of one crawled page: how a
// page is read, which pictures and links it gives, which links join the next layer, the keys that
// pages and pictures are told apart by, the size filter and the address-only line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/web_access.h"

class rg_DorvaneWangYeJieXiLei;

struct SiteSettings {
  std::u16string addresses;  // "网址列表：": one a line or separated by "|"
  std::u16string sizeText = u"默认";
  int depthIndex = 0;            // "层次": depth = index + 1; no item: depth 0
  int subLayerIndex = 0;         // "子层匹配": 0 域名, 1 父目录, 2 源网址
  bool needTitle = false;        // "有标题"
  std::u16string saveDirectory;  // empty: the program's folder + "整站采集图片"
  std::u16string countText = u"全部";
  int namingIndex = 3;  // "保存文件名": 0 图片名, 1 图片路径, 2 图片标题, 3 自动
  std::u16string threadText = u"10";
  std::u16string proxy;  // address, user and password as the request takes them
  std::u16string templateText = u"无";
  int browserIndex = 0;  // "浏览器": 0 无, then "等待2秒" .. "等待100秒"
  std::u16string browserText = u"无";
  int64_t pictureLimit = kDefaultPictureLimit;  // bytes a picture may have (a program setting)
};

// Sub-layer modes, the "子层匹配" item indexes.
enum SubLayerMode { kSubLayerDomain = 0, kSubLayerParent = 1, kSubLayerSource = 2 };

// The start addresses: "|" and line breaks separate them, blanks around them go.
std::vector<std::u16string> SplitStartAddresses(const std::u16string& text);
// The depth the "层次" index stands for (index + 1; 0 when no item is chosen).
int CrawlDepth(int depthIndex);
// Scheme, "://" and host of an address: the host every link is compared with under "域名", and
// the Referer of a picture's second request.
std::u16string SiteHostText(std::u16string_view address);
// The text a link must begin with under modes 1 and 2 (mode 0: the host text; no mode: empty).
std::u16string SubLayerMatchText(const std::u16string& startAddress, int mode);
// True when an http or https address (scheme at its start, any case).
bool IsWebAddress(std::u16string_view address);
// Whether a resolved link may join the next layer: an http or https address that is no script
// call and lies inside what the sub-layer mode allows.
bool AcceptSiteLink(const std::u16string& link, int mode, const std::u16string& hostText,
                    const std::u16string& matchText);
// The 64-bit key of an address (its exact text) in the seen-page and seen-picture sets.
uint64_t SiteAddressKey(std::u16string_view address);

// The size filter of "尺寸": a relation and a width and height; kPass lets every picture pass.
enum class SizeRelation { kPass, kGreater, kLess, kEqual, kNotEqual };
struct SizeRule {
  SizeRelation relation = SizeRelation::kPass;
  int width = 0;
  int height = 0;
};
// "大于500x300" and the like; "默认", an empty text or an unreadable one give kPass.
SizeRule ParseSizeRule(const std::u16string& text);
bool SizeRulePasses(const SizeRule& rule, int width, int height);

// True in address-only mode (a template other than "" and "无").
bool IsSiteAddressOnly(const std::u16string& templateText);
// The template with "#地址#" and then "#标题#" (any case) replaced by the whole field values.
std::u16string FillSiteAddressLine(const std::u16string& templateText,
                                   const std::u16string& address, const std::u16string& title);
// The caption a progress text gives the start button: the text without its first "《...》" part
// (every occurrence of that part is removed).
std::u16string WithoutBracketedPart(const std::u16string& text);
// A start address made a name for its folder and text file ("_" when nothing is left).
std::u16string StartAddressFileName(const std::u16string& startAddress);

// A picture of a page: its absolute address (each "&amp;", in this case only, read as "&" once) and
// its title or alt text.
struct PagePicture {
  std::u16string address;
  std::u16string title;
};
// The "img,src" elements of a page, in the parser's order.
std::vector<PagePicture> PagePictures(rg_DorvaneWangYeJieXiLei& parser, std::u16string_view page,
                                      const std::u16string& pageAddress);
// The "a,href" links of a page resolved against its address, in the parser's order.
std::vector<std::u16string> PageLinks(rg_DorvaneWangYeJieXiLei& parser, std::u16string_view page,
                                      const std::u16string& pageAddress);

// How a page is read: the "浏览器" choice (index and text) and the "代理" text.
struct PageReadChoice {
  std::u16string proxy;
  int browserIndex = 0;
  std::u16string browserText;
};
// The seconds of a browser choice ("等待10秒" gives 10); 0 when the index is below 1.
int BrowserWaitSeconds(int browserIndex, const std::u16string& browserText);
// The page's text: through the page-source reader when a browser wait is chosen (never with the
// proxy), else a plain fetch through the proxy when one is given. Empty on any failure and for an
// address that is not http or https. The stop flag aborts a transfer in flight. A page the reader
// could not read gives browserFailure (when given) the reader's reason; it stays empty otherwise.
std::u16string FetchSitePage(const std::u16string& address, const PageReadChoice& choice,
                             const std::atomic<int>* stopFlag,
                             std::u16string* browserFailure = nullptr);
