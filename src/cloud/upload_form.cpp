/*
 * Builds a multipart body in memory. Each AddFormPart call appends one part to form.body in call
 * order: text fields and the file part go between boundary lines, and an empty name ends the body.
 * FormContentType names the same boundary for the request header.
 */
#include "cloud/upload_form.h"

#include "foundation/text_utils.h"

namespace {

void Append(rg_DorvaneTuPianShangChuanCanShuLei& form, std::u16string_view text) {
  const ByteBuffer bytes = EncodeTextUtf8OrAnsi(text, form.utf8Flag != 0);
  form.body.insert(form.body.end(), bytes.begin(), bytes.end());
}

void AppendCrlf(rg_DorvaneTuPianShangChuanCanShuLei& form) {
  form.body.push_back('\r');
  form.body.push_back('\n');
}

}  // namespace

void AddFormPart(rg_DorvaneTuPianShangChuanCanShuLei& form, const std::u16string& name,
                 const std::u16string& value, const ByteBuffer* content,
                 const std::u16string& subtype) {
  if (name.empty()) {
    Append(form, u"--" + form.boundary + u"--");
    return;
  }
  Append(form, u"--" + form.boundary);
  AppendCrlf(form);
  Append(form, u"Content-Disposition: form-data; name=\"" + name + u"\"");
  if (content == nullptr) {
    AppendCrlf(form);
    AppendCrlf(form);
    Append(form, value);
    AppendCrlf(form);
    return;
  }
  const std::u16string fileName = value.empty() ? std::u16string(u"image.jpg") : value;
  const bool jpeg = subtype.empty() || subtype == u"jpg" || subtype == u"jpeg";
  Append(form, u"; filename=\"" + fileName + u"\"");
  AppendCrlf(form);
  Append(form, u"Content-Type: image/" + (jpeg ? std::u16string(u"jpeg") : subtype));
  AppendCrlf(form);
  AppendCrlf(form);
  // The content bytes go in raw, not through Append, so they are never re-encoded; with an empty
  // buffer the body then ends with this part's CRLF, two bytes that a sender can put file data
  // before.
  form.body.insert(form.body.end(), content->begin(), content->end());
  AppendCrlf(form);
}

std::u16string FormContentType(const rg_DorvaneTuPianShangChuanCanShuLei& form) {
  return u"multipart/form-data; boundary=" + form.boundary;
}
