/*
 * Tests how the app settings turn config values and environment variables into endpoints and
 * limits. Each endpoint is read from the 主界面 section of an rg_DorvanePeiZhiLei, and a set
 * environment variable takes the section's place. Addresses are kept only when they are https with
 * a host, and cloud domains only when they are a host with an optional numeric port. The picture
 * limit is read in megabytes, with a default for values that are absent or out of range.
 */
#include "runs/app_settings.h"

#include <gtest/gtest.h>

#include "foundation/config_items.h"
#include "platform/core/text.h"
#include "support/scoped_env.h"

namespace {

TEST(AppSettingsTest, OnlyHttpsAddressesWithAHostAreUsed) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"https://maker.example", u"https://maker.example"},
      {u"HTTPS://maker.example/x/", u"HTTPS://maker.example/x/"},
      {u"http://maker.example", u""},
      {u"ftp://maker.example", u""},
      {u"https://", u""},
      {u"https:///path", u""},
      {u"https://maker.example/a b", u""},
      {u"", u""},
  };
  for (const auto& [address, used] : cases) {
    SCOPED_TRACE(testing::Message() << TextToUtf8(address));
    EXPECT_EQ(HttpsAddressOrEmpty(address), used);
  }
  // A base ending in "/" and a path starting with "/" join with a single slash; an empty base
  // gives empty, never the bare path.
  EXPECT_EQ(EndpointJoin(u"https://maker.example/", u"/NewsInfo/icon.svg"),
            u"https://maker.example/NewsInfo/icon.svg");
  EXPECT_EQ(EndpointJoin(u"", u"/NewsInfo/"), u"");
}

TEST(AppSettingsTest, EndpointsComeFromTheMainSectionAndTheEnvironmentWins) {
  // Each variable is unset here so that values in the test's environment cannot take the place of
  // the section's values.
  ScopedEnv site("PC_MAKER_SITE", std::nullopt), news("PC_NEWS_STORAGE", std::nullopt);
  ScopedEnv home("PC_HOME_PAGE", std::nullopt), contact("PC_CONTACT_PAGE", std::nullopt);
  ScopedEnv search("PC_IMAGE_SEARCH_HOST", std::nullopt);
  ScopedEnv seller("PC_PROXY_SELLER_PAGE", std::nullopt);
  rg_DorvanePeiZhiLei config;
  // With nothing set, only the image search host has a default; the other endpoints stay empty.
  AppEndpoints defaults = ReadAppEndpoints(config);
  EXPECT_EQ(defaults.makerSite, u"");
  EXPECT_EQ(defaults.newsStorage, u"");
  EXPECT_EQ(defaults.proxySellerPage, u"");
  EXPECT_EQ(defaults.imageSearchHost, u"https://image.so.com");

  ConfigSetValue(config, u"主界面", u"厂商网站", u"https://maker.example");
  ConfigSetValue(config, u"主界面", u"新闻存储", u"http://plain.example");  // not https: unused
  ConfigSetValue(config, u"主界面", u"图片搜索主机", u"https://search.example");
  ConfigSetValue(config, u"主界面", u"代理购买页面", u"https://proxy.example/buy");
  AppEndpoints read = ReadAppEndpoints(config);
  EXPECT_EQ(read.makerSite, u"https://maker.example");
  EXPECT_EQ(read.newsStorage, u"");
  EXPECT_EQ(read.imageSearchHost, u"https://search.example");
  EXPECT_EQ(read.proxySellerPage, u"https://proxy.example/buy");

  // Set after the section value, the variable still wins.
  ScopedEnv override("PC_IMAGE_SEARCH_HOST", "https://127.0.0.1:8443");
  EXPECT_EQ(ReadAppEndpoints(config).imageSearchHost, u"https://127.0.0.1:8443");
}

TEST(AppSettingsTest, PictureLimitInMegabytesOrTheDefault) {
  // Megabytes become bytes by shifting 20: "128" gives 134217728. 65536 is the largest value kept;
  // zero, 65537, negatives and non-numbers give the default.
  const struct {
    const char* name;
    const char16_t* value;
    int64_t limit;
  } cases[] = {
      {"absent", nullptr, kDefaultPictureLimit}, {"raised", u"128", int64_t{128} << 20},
      {"lowered", u"1", int64_t{1} << 20},       {"largest", u"65536", int64_t{65536} << 20},
      {"zero", u"0", kDefaultPictureLimit},      {"too large", u"65537", kDefaultPictureLimit},
      {"negative", u"-5", kDefaultPictureLimit}, {"no number", u"大", kDefaultPictureLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh config for each case, so an earlier case's value cannot carry over.
    rg_DorvanePeiZhiLei config;
    if (c.value) ConfigSetValue(config, u"主界面", u"图片大小上限", c.value);
    EXPECT_EQ(ReadAppEndpoints(config).pictureLimit, c.limit);
  }
}

}  // namespace

namespace {

TEST(AppSettingsTest, CloudDomainsAreHostNamesFromTheSectionOrTheEnvironment) {
  ScopedEnv cos("PC_COS_DOMAIN", std::nullopt), oss("PC_OSS_DOMAIN", std::nullopt);
  // A colon needs a host before it and only digits after it; a slash or space rejects the domain.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"myqcloud.com", u"myqcloud.com"},
      {u"cloud-cos.test:8443", u"cloud-cos.test:8443"},
      {u"evil.example/path", u""},
      {u"a b", u""},
      {u"host:", u""},
      {u":443", u""},
      {u"host:44x", u""},
      {u"", u""},
  };
  for (const auto& [domain, used] : cases) {
    SCOPED_TRACE(TextToUtf8(domain));
    EXPECT_EQ(DomainOrEmpty(domain), used);
  }
  rg_DorvanePeiZhiLei config;
  // Unlike the https endpoints, an empty or unusable domain falls back to its default, not to
  // empty.
  EXPECT_EQ(ReadAppEndpoints(config).cosDomain, u"myqcloud.com");
  EXPECT_EQ(ReadAppEndpoints(config).ossDomain, u"aliyuncs.com");
  ConfigSetValue(config, u"主界面", u"腾讯云服务域名", u"bad/domain");  // unusable: the default
  ConfigSetValue(config, u"主界面", u"阿里云服务域名", u"oss.example");
  EXPECT_EQ(ReadAppEndpoints(config).cosDomain, u"myqcloud.com");
  EXPECT_EQ(ReadAppEndpoints(config).ossDomain, u"oss.example");
  ScopedEnv override("PC_COS_DOMAIN", "cloud-cos.test:9443");
  EXPECT_EQ(ReadAppEndpoints(config).cosDomain, u"cloud-cos.test:9443");
}

}  // namespace
