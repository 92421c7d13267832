/*
 * Decides which cloud store receives an upload, sends the bytes there and turns the returned
 * address into the one the caller reports. CloudDumpUploadFields drives the path:
 * ChooseCloudProvider picks the store from the fields, the matching upload runs with the caller's
 * lock released, a failure text goes to a per-provider page under failurePageLock, and on success
 * ApplyCloudAddressPrefix rewrites the address. The caller's lock is held again before it returns.
 */
#include "cloud/cloud_dump.h"

#include "cloud/cloud_upload.h"
#include "foundation/file_helpers.h"
#include "foundation/url_parts.h"
#include "web/text_lines.h"
#include "web/url_helpers.h"

namespace {

// Concurrent failures of one provider write the same page; one at a time, each whole.
std::mutex failurePageLock;

bool AllSet(std::initializer_list<const std::u16string*> values) {
  for (const std::u16string* value : values)
    if (value->empty()) return false;
  return true;
}

}  // namespace

// COS is tested first, so when both stores are enabled and complete COS wins; a store enabled with
// any of its four fields empty is passed over.
CloudProvider ChooseCloudProvider(const CloudDumpFields& f) {
  if (f.cosEnabled && AllSet({&f.secretId, &f.secretKey, &f.cosBucket, &f.cosRegion}))
    return CloudProvider::kCos;
  if (f.ossEnabled && AllSet({&f.accessKeyId, &f.accessKeySecret, &f.ossBucket, &f.ossRegion}))
    return CloudProvider::kOss;
  return CloudProvider::kNone;
}

std::u16string CloudFailurePageName(CloudProvider provider) {
  switch (provider) {
    case CloudProvider::kCos:
      return u"腾讯云对象存储失败代码.html";
    case CloudProvider::kOss:
      return u"阿里云对象存储失败代码.html";
    case CloudProvider::kNone:
      break;
  }
  return {};
}

std::u16string ApplyCloudAddressPrefix(const std::u16string& address,
                                       const std::u16string& prefix) {
  // A prefix of two characters or fewer, such as "ab", leaves the address unchanged.
  if (prefix.size() <= 2) return address;
  std::u16string result = address;
  const std::u16string host = UrlHostPart(address, 1);
  if (!host.empty()) {
    size_t at = result.find(host);
    if (at != std::u16string::npos) result.erase(at, host.size());
  }
  // One leading slash is dropped because the prefix is given a trailing slash, which would
  // otherwise double it.
  if (!result.empty() && result.front() == u'/') result.erase(0, 1);
  result = EnsureTrailingSlash(prefix) + result;
  return EnsureHttpScheme(result);
}

int CloudDumpUploadFields(const CloudDumpFields& f, ByteBuffer& content,
                          const std::u16string& objectKey, std::u16string& address,
                          std::u16string& error, const std::u16string& addressPrefix,
                          std::mutex* callerLock, const std::u16string& pageFolder,
                          const std::u16string& localFilePath) {
  const CloudProvider provider = ChooseCloudProvider(f);
  // Returns before touching callerLock, so on -1 the caller still holds it.
  if (provider == CloudProvider::kNone) return -1;
  // The caller must hold callerLock on entry; it is released for the whole upload so other holders
  // are not blocked during the transfer.
  if (callerLock) callerLock->unlock();
  std::u16string failure;
  if (provider == CloudProvider::kCos)
    address = CosPostObjectUpload(f.secretId, f.secretKey, f.cosBucket, f.cosRegion, localFilePath,
                                  objectKey, failure, content);
  else
    address = OssPostObjectUpload(f.accessKeyId, f.accessKeySecret, f.ossBucket, f.ossRegion,
                                  localFilePath, objectKey, failure, content);
  if (address.empty()) {
    if (failure.empty()) failure = u"上传失败！";  // never report a failure as success
    const std::u16string page = CloudFailurePageName(provider);
    {
      // All failures of one provider share one page name, so the lock keeps each write whole and
      // the page holds the last failure's text.
      std::lock_guard<std::mutex> guard(failurePageLock);
      (void)FileWriteAll(pageFolder + page, TextToUtf8Bytes(failure));
    }
    // The caller's error gets only the failure's first line plus the page's name.
    std::u16string firstLine = TakeFirstTextLine(failure, 1);
    error = firstLine + u"。详细失败代码请看软件目录下的《" + page + u"》";
  }
  // Relocked on every path that unlocked, so the caller's lock state matches its state on entry.
  if (callerLock) callerLock->lock();
  if (address.empty()) return 0;
  address = ApplyCloudAddressPrefix(address, addressPrefix);
  return 1;
}
