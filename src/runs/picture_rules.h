// The rules every collecting panel applies to a downloaded picture or file: the picture test, the
// duplicate key of a body, a path kept inside its folder and the free name "title_n.ext".
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "platform/core/text.h"

// A body is a picture when it is not empty and its text reading (up to its first zero byte) holds
// no "</" or holds "</svg>" in any case.
bool IsPictureBody(const ByteBuffer& body);
// The duplicate key of a body, which only equal bodies share (a digest and the size): a 32-bit
// sum gave two different pictures of a few thousand the same value now and then, and a picture
// must not be lost for that.
std::u16string ContentDigestKey(const ByteBuffer& body);

// The width and height a picture's header states (JPEG, PNG, GIF, BMP, PSD, TGA, HDR, PIC, PNM),
// without decoding its pixels; false, with both 0, when the bytes are no such picture.
bool PictureSizeFromHeader(const ByteBuffer& bytes, int& width, int& height);

// True when path lies inside folder (which ends with "/") and holds no "." or ".." part.
bool PathStaysInside(const std::u16string& path, const std::u16string& folder);
// dir/title_n.ext for dir/title.ext (dir/title_n without an extension).
std::u16string NumberedFileName(const std::u16string& path, int n);
// The first of path, dir/title_1.ext, dir/title_2.ext ... that neither exists nor is reserved.
std::u16string FreeFileName(const std::u16string& path,
                            const std::unordered_set<std::u16string>& reserved);

// A step of choosing a content name (one made from the bytes, such as their CRC-32), which only
// the same bytes share. From the number from on (0: path itself, n: dir/title_n.ext), names that
// are reserved or hold anything but a regular file of size bytes are passed by; the first free
// name (nothing there) is reserved and returned with free set, the first such file is returned
// for FileHoldsBytes to compare. number receives the name's number.
std::u16string NextContentName(const std::u16string& path, int from, size_t size,
                               std::unordered_set<std::u16string>& reserved, int& number,
                               bool& free);
// True when a regular file (no link) at path holds exactly bytes.
bool FileHoldsBytes(const std::u16string& path, const ByteBuffer& bytes);
