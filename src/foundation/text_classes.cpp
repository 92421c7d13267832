#include "foundation/text_classes.h"

#include <algorithm>

#include "foundation/fast_search.h"

namespace {
constexpr size_t kNotSought = std::u16string::npos - 1;
}  // namespace

void LineReaderBegin(rg_DorvaneDouRuYiHangLei& reader, std::u16string_view separator) {
  reader.multiSeparator = 0;
  if (separator.empty() || separator == u"\r\n") {
    const std::u16string& content = reader.content;
    if (content.find(u"\r\n") != std::u16string::npos) {
      reader.separator = u"\r\n";
    } else if (content.find(u'\r') != std::u16string::npos) {
      reader.separator = u"\r";
    } else {
      reader.separator = u"\n";
    }
  } else {
    reader.separator = separator;
  }
  reader.separatorLength = static_cast<int32_t>(reader.separator.size());
  reader.position = 0;
  reader.lastIndex = static_cast<int32_t>(reader.content.size()) - 1;
  reader.separatorCache = {};
}

int LineReaderReadLine(rg_DorvaneDouRuYiHangLei& reader, std::u16string& line,
                       std::u16string* separatorOut) {
  const int32_t p = reader.position;
  // Callers set the members directly: a position past a content changed since the last begin
  // reads as the end, not past it.
  if (p < 0 || p > reader.lastIndex || static_cast<size_t>(p) > reader.content.size()) {
    line.clear();
    return reader.position;
  }
  const std::u16string& content = reader.content;
  int32_t end = -1;
  if (reader.multiSeparator != 1) {
    // An empty separator (set by hand) would match in place for ever: read to the end instead.
    if (!reader.separator.empty()) {
      end = FastFind(content, reader.separator, p, false);
    }
    if (separatorOut) *separatorOut = reader.separator;
  } else {
    const std::u16string* winner = nullptr;
    auto& cache = reader.separatorCache;
    if (cache.content != content.data() || cache.contentSize != content.size() ||
        cache.separators != reader.separatorList || cache.from < 0 || p < cache.from) {
      cache.content = content.data();
      cache.contentSize = content.size();
      cache.separators = reader.separatorList;
      cache.nextAt.assign(reader.separatorList.size(), kNotSought);
    }
    cache.from = p;
    for (size_t k = 0; k < reader.separatorList.size(); ++k) {
      const std::u16string& candidate = reader.separatorList[k];
      // Empty separators are skipped: they would end every line where it starts.
      if (candidate.empty()) continue;
      // A remembered occurrence before p is stale; npos stays npos.
      size_t& at = cache.nextAt[k];
      if (at == kNotSought || (at != std::u16string::npos && at < static_cast<size_t>(p))) {
        const int found = FastFind(content, candidate, p, false);
        at = found < 0 ? std::u16string::npos : static_cast<size_t>(found);
      }
      if (at == std::u16string::npos) continue;
      if (end < 0 || static_cast<int32_t>(at) < end) {
        end = static_cast<int32_t>(at);
        winner = &candidate;
      }
    }
    reader.foundPosition = end;
    if (winner) {
      reader.separatorLength = static_cast<int32_t>(winner->size());
      if (separatorOut) *separatorOut = *winner;
    }
  }
  if (end < 0) {
    end = static_cast<int32_t>(content.size());
    if (separatorOut) separatorOut->clear();
  }
  line.assign(content, p, end - p);
  reader.lineEnd = end;
  reader.position = end + reader.separatorLength;
  return reader.position;
}

void LineReaderDestroy(rg_DorvaneDouRuYiHangLei& reader) {
  reader.spareText.clear();
  reader.separatorList.clear();
  reader.content.clear();
  reader.separator.clear();
}

void TextBufferSetText(rg_DorvaneWenBenQuChanZiLei& buffer, std::u16string_view text) {
  buffer.characters.assign(text.begin(), text.end());
  buffer.count = static_cast<int32_t>(text.size());
}

void TextBufferDestroy(rg_DorvaneWenBenQuChanZiLei& buffer) {
  buffer.characters.clear();
  buffer.characters.shrink_to_fit();
  buffer.count = 0;
}

void PackedTextArrayClear(rg_DorvaneWenBenShuZuLei& array, int hint) {
  array.total = 0;
  array.index.clear();
  array.store.clear();
  if (hint > 0) {
    // The expected size is reserved at once, so a long listing does not copy its buffers; an
    // absurd hint reserves no more than a large listing needs rather than failing.
    const size_t items = std::min(static_cast<size_t>(hint), size_t{1} << 20);
    array.index.reserve(items * 8);
    array.store.reserve(items * 100);
  }
  array.reservedIndex = -1;
  array.randomPicker.numbers.clear();
  array.pickedSet.clear();
}

void PackedTextArrayAdd(rg_DorvaneWenBenShuZuLei& array, std::u16string_view text) {
  const int32_t length = static_cast<int32_t>(text.size());
  array.lastLength = length;
  for (int32_t value : {array.total, length}) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) array.index.push_back((bits >> shift) & 0xFF);
  }
  array.store.append(text);
  array.total += length;
}

void PackedTextArrayLoad(rg_DorvaneWenBenShuZuLei& array,
                         const std::vector<std::u16string>& texts) {
  PackedTextArrayClear(array, static_cast<int>(texts.size()));
  array.prefix.clear();
  for (const std::u16string& text : texts) PackedTextArrayAdd(array, text);
}

namespace {

// A little-endian 32-bit integer of the index; bytes past its end read as 0.
int32_t IndexValue(const ByteBuffer& index, size_t offset) {
  uint32_t bits = 0;
  for (size_t k = 0; k < 4; ++k) {
    if (offset + k < index.size()) bits |= uint32_t(index[offset + k]) << (8 * k);
  }
  return static_cast<int32_t>(bits);
}

}  // namespace

std::u16string PackedTextArrayGet(const rg_DorvaneWenBenShuZuLei& array, int i) {
  std::u16string result = array.prefix;
  if (i < 0) return result;  // callers pass 0 .. count - 1; before the first item is nothing
  const size_t offset = static_cast<size_t>(i) * 8;
  const int64_t start = IndexValue(array.index, offset);
  const int64_t length = IndexValue(array.index, offset + 4);
  const int64_t size = static_cast<int64_t>(array.store.size());
  if (start < 0 || start >= size || length <= 0) return result;
  result.append(array.store, static_cast<size_t>(start),
                static_cast<size_t>(std::min(length, size - start)));
  return result;
}

void OwnTextArrayDestroy(rg_DorvaneWenBenShuZuLei& array) {
  array.index.clear();
  array.pickedSet.clear();
  array.randomPicker.numbers.clear();
  array.store.clear();
  array.prefix.clear();
}
