// Outside hosts of the tool as settings: the maker's site, product home page, contact page and news
// storage, the proxy seller's page and the image search host. Each is read from section "主界面" of
// the configuration (keys below), and an environment variable of the same meaning overrides it
// (tests point them at loopback servers). Only https addresses are used; the maker's endpoints are
// empty by default, which leaves their links disabled and the news unfetched; so is the proxy
// seller's page.
#pragma once

#include <cstdint>
#include <string>

#include "web/web_access.h"

class rg_DorvanePeiZhiLei;

struct AppEndpoints {
  std::u16string makerSite;  // "厂商网站" / PC_MAKER_SITE: the logo's address; news page below it
  std::u16string homePage;     // "软件主页" / PC_HOME_PAGE
  std::u16string contactPage;  // "联系页面" / PC_CONTACT_PAGE
  std::u16string newsStorage;  // "新闻存储" / PC_NEWS_STORAGE: "/NewsInfo/icon.svg" and ".txt"
  // "代理购买页面" / PC_PROXY_SELLER_PAGE: opened by the panels' "代理" labels.
  std::u16string proxySellerPage;
  std::u16string imageSearchHost =
      u"https://image.so.com";  // "图片搜索主机" / PC_IMAGE_SEARCH_HOST
  // "图片大小上限": the largest picture a panel downloads, in MB (1 to 65536) in the file.
  int64_t pictureLimit = kDefaultPictureLimit;
  // The cloud storages' service domains under which bucket hosts are built (a ":port" allowed).
  std::u16string cosDomain = u"myqcloud.com";  // "腾讯云服务域名" / PC_COS_DOMAIN
  std::u16string ossDomain = u"aliyuncs.com";  // "阿里云服务域名" / PC_OSS_DOMAIN
};

// The domain when it is a host name (letters, digits, "-", ".") with an optional ":port", else
// empty.
std::u16string DomainOrEmpty(const std::u16string& domain);

// The address when it is an https address with a host, else empty.
std::u16string HttpsAddressOrEmpty(const std::u16string& address);
// root (its trailing "/" dropped) + path ("/..."); empty when root is empty.
std::u16string EndpointJoin(const std::u16string& root, const std::u16string& path);

// Reads the endpoints from section "主界面" and the environment (the section is not changed).
AppEndpoints ReadAppEndpoints(const rg_DorvanePeiZhiLei& config);

// The endpoints in use (defaults until start-up sets them). UI thread. Setting them also sets the
// cloud uploads' service domains.
const AppEndpoints& CurrentAppEndpoints();
void SetCurrentAppEndpoints(const AppEndpoints& endpoints);
