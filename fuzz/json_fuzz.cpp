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
    if (twice != once) {
      // The first difference, as code units (the texts may hold zeros).
      size_t at = 0;
      while (at < once.size() && at < twice.size() && once[at] == twice[at]) ++at;
      std::fprintf(stderr, "sizes %zu and %zu, first difference at %zu:\n", once.size(),
                   twice.size(), at);
      for (const std::u16string* side : {&once, &twice}) {
        for (size_t k = at > 20 ? at - 20 : 0; k < std::min(side->size(), at + 20); ++k)
          std::fprintf(stderr, "%04x ", static_cast<unsigned>((*side)[k]));
        std::fprintf(stderr, "\n");
      }
    }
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
