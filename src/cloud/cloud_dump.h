// The cloud dump without its widgets: which provider the user's fields choose, the upload through
// it with the caller's lock left for the transfer, the failure page kept beside the program and the
// address prefix. The settings strip (cloud_dump_panel.h) holds the fields and calls these.
#pragma once

#include <mutex>
#include <string>

#include "platform/core/text.h"

// What the user typed into the strip, as the workers read it.
struct CloudDumpFields {
  bool cosEnabled = false;
  std::u16string secretId, secretKey, cosBucket, cosRegion;
  bool ossEnabled = false;
  std::u16string accessKeyId, accessKeySecret, ossBucket, ossRegion;
};

// The cloud bucket as a run sees it (the panel's strip): its fields, read from pool workers once
// per file so that the choice between bucket and local file holds for the whole file, and the
// folder (ending with "/") where a provider's failure page is written.
class CloudDumpSource {
 public:
  virtual ~CloudDumpSource() = default;
  virtual CloudDumpFields Fields() const = 0;
  virtual std::u16string FailurePageFolder() const = 0;
};

enum class CloudProvider { kNone, kCos, kOss };

// The provider an upload goes to: Tencent when its box is checked and its four fields hold text,
// else Alibaba likewise, else none. The ready test and the upload both ask this, so an upload never
// goes to a provider with an empty field. A field of blanks counts as text.
CloudProvider ChooseCloudProvider(const CloudDumpFields& fields);

// The failure page of a provider in the program directory ("腾讯云对象存储失败代码.html" or
// "阿里云对象存储失败代码.html"); empty for none.
std::u16string CloudFailurePageName(CloudProvider provider);

// The address with its scheme and storage host replaced by prefix when the prefix has 3 or more
// characters: "cdn.example.com" gives "http://cdn.example.com/<path>", "//cdn" the https form, and
// a prefix ending in "/" is used as it stands. Shorter prefixes leave the address unchanged.
std::u16string ApplyCloudAddressPrefix(const std::u16string& address, const std::u16string& prefix);

// Uploads content under objectKey through the chosen provider. -1 when none is chosen (nothing
// else happens, callerLock untouched); otherwise callerLock (held by the caller; may be null) is
// left for the transfer and taken again before the return: 1 with address set (prefix applied),
// 0 with error set to the first line of the provider's failure text and the name of the page
// that keeps the whole text. pageFolder (ending with "/") is where the page is written.
int CloudDumpUploadFields(const CloudDumpFields& fields, ByteBuffer& content,
                          const std::u16string& objectKey, std::u16string& address,
                          std::u16string& error, const std::u16string& addressPrefix,
                          std::mutex* callerLock, const std::u16string& pageFolder);
