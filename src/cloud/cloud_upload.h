// Form uploads of one file to the user's Tencent Cloud COS or Alibaba Cloud OSS bucket: a signed
// policy in a multipart POST, one retry with the server's clock when the signature's time window
// was wrong. Secrets go into the signatures only; the error texts carry the provider's answer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/text.h"

// Stores content (or, with a non-empty localFilePath, that file's bytes, read from the disk while
// they are sent; content is then not used) under objectKey ("/" in front dropped) and returns the
// object's address "https://<bucket>.cos.<region>.<domain>/<key>" percent-encoded, or an empty text
// with error set to "腾讯云对象存储，上传失败！状态码(...) 消息(...)" and the answer. Success is
// status 204.
[[nodiscard]] std::u16string CosPostObjectUpload(
    const std::u16string& secretId, const std::u16string& secretKey, const std::u16string& bucket,
    const std::u16string& region, const std::u16string& localFilePath,
    const std::u16string& objectKey, std::u16string& error, ByteBuffer& content);

// The same for OSS: posts to "https://<bucket>.oss-<region>.<domain>" and returns that endpoint,
// the key's folders, its percent-encoded file title and its extension. Success is status 201.
[[nodiscard]] std::u16string OssPostObjectUpload(
    const std::u16string& accessKeyId, const std::u16string& accessKeySecret,
    const std::u16string& bucket, const std::u16string& region, const std::u16string& localFilePath,
    const std::u16string& objectKey, std::u16string& error, ByteBuffer& content);

// The service domains under which the bucket hosts are built ("myqcloud.com", "aliyuncs.com").
// A domain may carry a ":port". Any thread may read and set them.
void SetCosServiceDomain(const std::u16string& domain);
std::u16string CosServiceDomain();
void SetOssServiceDomain(const std::u16string& domain);
std::u16string OssServiceDomain();
