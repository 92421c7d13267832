// The digests and encodings of the cloud storage signatures.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/text.h"

// SHA-1 of the bytes as 40 upper-case hex digits.
std::u16string Sha1HexDigest(const ByteBuffer& data);

// HMAC-SHA1 of the message under the key as 40 upper-case hex digits.
std::u16string HmacSha1HexDigest(const ByteBuffer& message, const ByteBuffer& key);

// Standard Base64 with "=" padding.
std::u16string Base64EncodeBytes(const ByteBuffer& bytes);

// The bytes of a hex text, two digits of either case a byte; a trailing odd digit and any pair
// that is not two hex digits are skipped.
ByteBuffer HexTextToBytes(std::u16string_view hex);
