// The lenient JSON reader, its writer and paths: a parsed text writes back to a text that reads
// as the same document, and paths never exhaust memory or the stack.
#include "foundation/json.h"
#include "foundation/json_paths.h"
#include "fuzz_input.h"

namespace {

std::u16string Written(std::u16string_view text) {
  rg_DorvaneJSONLei doc;
  JsonParse(doc, text);
  return JsonGetText(doc, u"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::u16string path = input.Next();
  const std::u16string value = input.Next();
  const std::u16string text = input.Rest();

  // A text without "{" or "[" writes as nothing, and nothing reads as "{}" by design: the fixed
  // point holds from there on.
  const std::u16string once = Written(text);
  if (!once.empty()) {
    const std::u16string twice = Written(once);
    if (twice != once)
      std::fprintf(stderr, "once:  %s\ntwice: %s\n", TextToUtf8(once).c_str(),
                   TextToUtf8(twice).c_str());
    FUZZ_CHECK(twice == once);
  }

  rg_DorvaneJSONLei doc;
  JsonParse(doc, text);
  doc.separatorFlag = input.Flags() & 1;
  JsonGetText(doc, path);
  if (rg_DorvaneJSONJieDian* node = JsonFindNode(doc, path, 1)) {
    std::u16string copy = value;
    JsonSetNodeFromText(*node, copy);
  }
  rg_DorvaneJSONLei copy(doc);
  FUZZ_CHECK(JsonGetText(copy, u"") == JsonGetText(doc, u""));
  if (input.Flags() & 2) {
    std::vector<std::u16string> steps;
    JsonSplitPath(doc, path, steps);
    JsonWalkPath(doc, &doc.root, steps, kJsonDelete);
  }
  return 0;
}
