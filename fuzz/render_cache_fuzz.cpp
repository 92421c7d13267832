// The SVG render cache file: any bytes parse into records that lie inside the valid length.
#include "controls/svg_icons.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteBuffer cache(data, data + size);
  size_t valid = 0;
  const std::vector<SvgCacheRecord> records = ParseSvgRenderCache(cache, valid);
  FUZZ_CHECK(valid <= cache.size());
  for (const SvgCacheRecord& record : records) {
    FUZZ_CHECK(record.imageOffset <= valid);
    FUZZ_CHECK(record.imageOffset + record.imageLength <= valid);
  }
  ByteBufferHash(cache);
  return 0;
}
