// The in-memory multipart/form-data body of one browser-style form upload: text fields, one file
// part and the closing delimiter, with a fixed boundary. The cloud uploaders post its body as raw
// data with FormContentType as the Content-Type header.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/text.h"

// Every form of the system uses this one boundary.
inline constexpr char16_t kUploadFormBoundary[] = u"----WebKitFormBoundaryHGIFAr2Aaw0nWZS4";

// A form upload's multipart body.
class rg_DorvaneTuPianShangChuanCanShuLei {
 public:
  std::u16string boundary = kUploadFormBoundary;
  ByteBuffer body;       // the encoded body built so far
  int32_t utf8Flag = 1;  // non-zero: texts as UTF-8; 0: in the ANSI code page

  // Back to a fresh form: the boundary, an empty body and the UTF-8 flag 1.
  void Reset() { *this = rg_DorvaneTuPianShangChuanCanShuLei(); }
  bool operator==(const rg_DorvaneTuPianShangChuanCanShuLei&) const = default;
};

// Appends one part. An empty name closes the body ("--", boundary, "--", no line break after it);
// a null content makes a text field with the value; otherwise a file part named value ("image.jpg"
// when empty) with the content type "image/" + subtype, where "jpg", "jpeg" and "" give "jpeg".
// Nothing is escaped: the texts go into the body as they are.
void AddFormPart(rg_DorvaneTuPianShangChuanCanShuLei& form, const std::u16string& name,
                 const std::u16string& value, const ByteBuffer* content = nullptr,
                 const std::u16string& subtype = {});

// "multipart/form-data; boundary=" and the boundary.
std::u16string FormContentType(const rg_DorvaneTuPianShangChuanCanShuLei& form);
