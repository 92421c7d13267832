/*
 * Checks the exact bytes that AddFormPart writes into form.body and the content type built from
 * the form's boundary. Each part opens with "--" and the boundary and ends with CRLF. A call with
 * an empty name closes the form with "--boundary--". File parts take their Content-Type from the
 * subtype. Text is written as UTF-8, or in the ANSI code page when utf8Flag is 0, with nothing
 * escaped.
 */
#include "cloud/upload_form.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies each byte into a std::string, so bodies compare against string literals and a failure
// prints as text.
std::string Str(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The boundary a new form is expected to carry without being set, which lets the golden bytes
// below be written out in full.
const std::string kBoundary = "----WebKitFormBoundaryHGIFAr2Aaw0nWZS4";

TEST(UploadForm, GoldenBytesOfFieldFileAndClose) {
  rg_DorvaneTuPianShangChuanCanShuLei form;
  AddFormPart(form, u"key", u"a/b.png");
  const ByteBuffer content = {0x00, 0x0d, 0xff};
  AddFormPart(form, u"file", u"a/b.png", &content, u"png");
  // An empty name with content writes only the closing delimiter; the value "ignored" never
  // reaches the body.
  AddFormPart(form, u"", u"ignored", &content, u"png");
  // The body ends right after the closing "--", with no CRLF after it.
  const std::string expected = "--" + kBoundary +
                               "\r\n"
                               "Content-Disposition: form-data; name=\"key\"\r\n"
                               "\r\n"
                               "a/b.png\r\n"
                               "--" +
                               kBoundary +
                               "\r\n"
                               "Content-Disposition: form-data; name=\"file\"; "
                               "filename=\"a/b.png\"\r\n"
                               "Content-Type: image/png\r\n"
                               "\r\n" +
                               std::string("\x00\x0d\xff", 3) +
                               "\r\n"
                               "--" +
                               kBoundary + "--";
  EXPECT_EQ(Str(form.body), expected);
  EXPECT_EQ(FormContentType(form), u"multipart/form-data; boundary=" + form.boundary);
  EXPECT_EQ(TextToUtf8(form.boundary), kBoundary);
}

TEST(UploadForm, FilePartSubtypesAndDefaultName) {
  const ByteBuffer content = {'x'};
  // Only "jpg" and an empty subtype become "image/jpeg"; any other subtype is appended to "image/"
  // as given, with its case kept. An empty value is sent with the file name "image.jpg".
  const struct {
    std::u16string value, subtype;
    std::string disposition, type;
  } cases[] = {
      {u"p.jpg", u"jpg", "filename=\"p.jpg\"", "image/jpeg"},
      {u"p", u"jpeg", "filename=\"p\"", "image/jpeg"},
      {u"p", u"", "filename=\"p\"", "image/jpeg"},
      {u"p.JPG", u"JPG", "filename=\"p.JPG\"", "image/JPG"},
      {u"n.txt", u"txt", "filename=\"n.txt\"", "image/txt"},
      {u"", u"gif", "filename=\"image.jpg\"", "image/gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << TextToUtf8(c.value) << "\" subtype \""
                                    << TextToUtf8(c.subtype) << "\"");
    rg_DorvaneTuPianShangChuanCanShuLei form;
    AddFormPart(form, u"file", c.value, &content, c.subtype);
    const std::string body = Str(form.body);
    // The fragment runs from the disposition tail through the one-byte content and its CRLF, so
    // the file name, the type and the body layout are all checked in a single search.
    EXPECT_NE(body.find("; " + c.disposition + "\r\nContent-Type: " + c.type + "\r\n\r\nx\r\n"),
              std::string::npos)
        << body;
  }
}

TEST(UploadForm, TextsAsUtf8OrAnsiAndUnescaped) {
  rg_DorvaneTuPianShangChuanCanShuLei utf8;
  AddFormPart(utf8, u"名", u"图 \"q\"\r\n");
  // The quote and CRLF inside the value go out unchanged. The body then stops at the part's own
  // CRLF, because this form was never closed.
  EXPECT_EQ(Str(utf8.body), "--" + kBoundary +
                                "\r\nContent-Disposition: form-data; name=\"\xE5\x90\x8D\"\r\n\r\n"
                                "\xE5\x9B\xBE \"q\"\r\n\r\n");
  rg_DorvaneTuPianShangChuanCanShuLei ansi;
  ansi.utf8Flag = 0;
  AddFormPart(ansi, u"k", u"图");
  EXPECT_NE(Str(ansi.body).find("\r\n\r\n\xCD\xBC\r\n"), std::string::npos);  // GBK

  // Copies compare equal field by field, and Reset brings a form back to the default-constructed
  // state.
  rg_DorvaneTuPianShangChuanCanShuLei copy = utf8;
  EXPECT_EQ(copy, utf8);
  copy.Reset();
  EXPECT_EQ(copy, rg_DorvaneTuPianShangChuanCanShuLei());
  EXPECT_FALSE(copy == utf8);
}

}  // namespace
