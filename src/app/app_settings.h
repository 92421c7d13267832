// Outside hosts of the tool as settings: the maker's site, product home page, contact page and news
// storage, and the image search host. Each is read from section "主界面" of the configuration
// (keys below), and an environment variable of the same meaning overrides it (tests point them at
// loopback servers). Only https addresses are used; the maker's endpoints are empty by default,
// which leaves their links disabled and the news unfetched.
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
  std::u16string imageSearchHost =
      u"https://image.so.com";  // "图片搜索主机" / PC_IMAGE_SEARCH_HOST
  // "图片大小上限": the largest picture a panel downloads, in MB (1 to 65536) in the file.
  int64_t pictureLimit = kDefaultPictureLimit;
};

// The address when it is an https address with a host, else empty.
std::u16string HttpsAddressOrEmpty(const std::u16string& address);
// root (its trailing "/" dropped) + path ("/..."); empty when root is empty.
std::u16string EndpointJoin(const std::u16string& root, const std::u16string& path);

// Reads the endpoints from section "主界面" and the environment (the section is not changed).
AppEndpoints ReadAppEndpoints(const rg_DorvanePeiZhiLei& config);

// The endpoints in use (defaults until start-up sets them). UI thread.
const AppEndpoints& CurrentAppEndpoints();
void SetCurrentAppEndpoints(const AppEndpoints& endpoints);
