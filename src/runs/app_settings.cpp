/*
 * Reads the tool's outside addresses, picture limit and cloud service domains from section "主界面"
 * of the configuration, with an environment variable winning over each key, and keeps the set in
 * use. Each address must pass HttpsAddressOrEmpty and each domain DomainOrEmpty. A rejected
 * address becomes empty, while a rejected domain falls back to its default. SetCurrentAppEndpoints
 * stores the set and passes both domains on to the cloud uploads.
 */
#include "runs/app_settings.h"

#include <cstdlib>

#include "cloud/cloud_upload.h"
#include "foundation/config_items.h"
#include "foundation/config_store.h"
#include "platform/core/text.h"

namespace {
AppEndpoints& Current() {
  static AppEndpoints endpoints;
  return endpoints;
}

std::u16string Setting(const rg_DorvanePeiZhiLei& config, const char16_t* key, const char* env,
                       const std::u16string& defaultValue) {
  // A set variable, even an empty one, hides the configuration; a bad value then gives empty, not
  // the default.
  if (const char* value = std::getenv(env)) return HttpsAddressOrEmpty(Utf8ToText(value));
  return HttpsAddressOrEmpty(ConfigGetValue(config, u"主界面", key, defaultValue));
}

std::u16string Domain(const rg_DorvanePeiZhiLei& config, const char16_t* key, const char* env,
                      const std::u16string& defaultValue) {
  std::u16string value =
      DomainOrEmpty(std::getenv(env) ? Utf8ToText(std::getenv(env))
                                     : ConfigGetValue(config, u"主界面", key, defaultValue));
  return value.empty() ? defaultValue : value;
}
}  // namespace

std::u16string DomainOrEmpty(const std::u16string& domain) {
  size_t colon = domain.find(u':');
  if (domain.empty() || colon == 0) return {};
  for (size_t i = 0; i < domain.size(); ++i) {
    char16_t c = domain[i];
    bool digit = c >= u'0' && c <= u'9';
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    // Before the first colon: letters, digits, "-" and "."; after it: digits only. "a.com:8080"
    // passes, "a:b" and "a:1:2" fail.
    if (i > colon ? !digit : !(digit || letter || c == u'-' || c == u'.' || i == colon)) return {};
  }
  // "a.com:" has a colon with no port, so it is refused.
  return colon == domain.size() - 1 ? std::u16string() : domain;
}

std::u16string HttpsAddressOrEmpty(const std::u16string& address) {
  static const std::u16string kScheme = u"https://";
  if (address.size() <= kScheme.size() ||
      TextToLowerAscii(address.substr(0, kScheme.size())) != kScheme)
    return {};
  for (char16_t c : address)
    if (c <= u' ') return {};  // no blanks or control characters inside an address
  if (address[kScheme.size()] == u'/') return {};
  return address;
}

std::u16string EndpointJoin(const std::u16string& root, const std::u16string& path) {
  if (root.empty()) return {};
  std::u16string base = root;
  while (!base.empty() && base.back() == u'/') base.pop_back();
  return base + path;
}

AppEndpoints ReadAppEndpoints(const rg_DorvanePeiZhiLei& config) {
  AppEndpoints e;
  e.makerSite = Setting(config, u"厂商网站", "PC_MAKER_SITE", {});
  e.homePage = Setting(config, u"软件主页", "PC_HOME_PAGE", {});
  e.contactPage = Setting(config, u"联系页面", "PC_CONTACT_PAGE", {});
  e.newsStorage = Setting(config, u"新闻存储", "PC_NEWS_STORAGE", {});
  e.proxySellerPage = Setting(config, u"代理购买页面", "PC_PROXY_SELLER_PAGE", {});
  e.imageSearchHost =
      Setting(config, u"图片搜索主机", "PC_IMAGE_SEARCH_HOST", AppEndpoints().imageSearchHost);
  // Out of range or unreadable: the default, so that a typing slip never leaves no limit.
  const int64_t megabytes =
      DecimalTextToInt(ConfigGetValue(config, u"主界面", u"图片大小上限", u""));
  // 5 gives 5242880 bytes; 0, a value over 65536 or unreadable text keeps the default.
  if (megabytes >= 1 && megabytes <= 65536) e.pictureLimit = megabytes * 1024 * 1024;
  e.cosDomain = Domain(config, u"腾讯云服务域名", "PC_COS_DOMAIN", AppEndpoints().cosDomain);
  e.ossDomain = Domain(config, u"阿里云服务域名", "PC_OSS_DOMAIN", AppEndpoints().ossDomain);
  return e;
}

const AppEndpoints& CurrentAppEndpoints() { return Current(); }
void SetCurrentAppEndpoints(const AppEndpoints& endpoints) {
  Current() = endpoints;
  SetCosServiceDomain(endpoints.cosDomain);
  SetOssServiceDomain(endpoints.ossDomain);
}
