// Detecting and decoding a 2 MB page: ours (byte-order marks, the meta charset, the UTF-8 test,
// then the conversion) against uchardet + iconv doing the same work on the same bytes. Ours stops
// reading for detection once it knows (the meta charset is near the top); uchardet is given the
// first 64 KiB, which gives it the answer it gets from the whole page (checked before timing), so
// both sides detect from a prefix and convert everything.
#include "foundation/encodings.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <malloc.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "side_usage.h"
#include "timing_reporter.h"

namespace {

constexpr size_t kPageSize = 2 << 20;

// Ordinary Chinese prose in a page's markup, repeated with changing numbers until the page,
// encoded, fills the size.
template <typename Encode>
ByteBuffer Page(const std::u16string& head, Encode encode) {
  static const std::u16string paragraphs[] = {
      u"今天的天气很好，我们一起去公园散步。公园里有很多人，有的在跑步，有的在下棋，"
      u"还有的在湖边钓鱼。孩子们在草地上放风筝，笑声传得很远。",
      u"这个城市的交通越来越方便了，新的地铁线路已经开通，从家里到公司只需要二十分钟。"
      u"不过早上的时候车厢里还是非常拥挤，大家都希望以后能够再增加一些班次。",
      u"图书馆最近购买了一批新书，其中有历史、文学、科学和艺术方面的作品。"
      u"周末的时候，很多学生都会来这里学习，阅览室里总是坐满了人。",
      u"他说这件事情需要认真考虑，不能着急做出决定。我们应该先了解清楚情况，"
      u"再和大家一起商量，看看有没有更好的办法解决这个问题。",
  };
  ByteBuffer page = encode(u"<!DOCTYPE html>\r\n<html><head>" + head +
                           u"<title>新闻与生活</title></head>\r\n<body>\r\n");
  for (int n = 0; page.size() < kPageSize - 4096; ++n) {
    ByteBuffer block =
        encode(u"<div class=\"item\" id=\"p" + Utf8ToText(std::to_string(n)) + u"\"><p>" +
               paragraphs[n % 4] + u"</p><a href=\"/news/" + Utf8ToText(std::to_string(n * 7)) +
               u".html\">阅读全文</a></div>\r\n");
    page.insert(page.end(), block.begin(), block.end());
  }
  ByteBuffer end = encode(u"</body></html>\r\n");
  page.insert(page.end(), end.begin(), end.end());
  return page;
}

const ByteBuffer& GbkPage() {
  static const ByteBuffer page =
      Page(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
           [](const std::u16string& t) { return TextToAnsiBytes(t); });
  return page;
}

const ByteBuffer& Utf8Page() {
  static const ByteBuffer page =
      Page(u"", [](const std::u16string& t) { return TextToUtf8Bytes(t); });
  return page;
}

// The body is converted in place, as the web access core does with a response; the copy that
// keeps the page for the next round is not part of the work timed.
std::u16string DecodeOurs(ByteBuffer& buffer) {
  int mark = 0;
  std::u16string name = DetectTextEncoding(buffer, true, &mark, u"");
  if (!ConvertTextViaAdodbStream(buffer, name, u"UTF-16", mark, u"")) return {};
  return Utf16BytesToText(buffer);
}

void RunOurs(benchmark::State& state, const ByteBuffer& page) {
  ByteBuffer buffer;
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    buffer = page;
    cpu.Resume();
    state.ResumeTiming();
    benchmark::DoNotOptimize(DecodeOurs(buffer));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}

constexpr size_t kPeerPrefix = 64 << 10;

std::string PeerCharset(const ByteBuffer& bytes, size_t limit) {
  uchardet_t detector = uchardet_new();
  uchardet_handle_data(detector, reinterpret_cast<const char*>(bytes.data()),
                       std::min(bytes.size(), limit));
  uchardet_data_end(detector);
  std::string charset = uchardet_get_charset(detector);
  uchardet_delete(detector);
  return charset;
}

std::u16string DecodePeer(const ByteBuffer& bytes) {
  const std::string charset = PeerCharset(bytes, kPeerPrefix);
  iconv_t cd = iconv_open("UTF-16LE", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::u16string out(bytes.size() + 1, u'\0');
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data()));
  size_t inLeft = bytes.size();
  char* o = reinterpret_cast<char*>(out.data());
  size_t oLeft = out.size() * 2;
  iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  out.resize(out.size() - oLeft / 2);
  return out;
}

void BM_OursGbk(benchmark::State& state) { RunOurs(state, GbkPage()); }
void BM_PeerGbk(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(DecodePeer(GbkPage()));
  state.SetBytesProcessed(int64_t(state.iterations()) * GbkPage().size());
}
void BM_OursUtf8(benchmark::State& state) { RunOurs(state, Utf8Page()); }
void BM_PeerUtf8(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(DecodePeer(Utf8Page()));
  state.SetBytesProcessed(int64_t(state.iterations()) * Utf8Page().size());
}

BENCHMARK(BM_OursGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerUtf8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Keep freed megabyte blocks in the heap, so that page faults do not drown the work compared.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // Times mean something only when both sides decode to the same text.
  double peaks[2][2] = {};
  int k = 0;
  for (const ByteBuffer* page : {&GbkPage(), &Utf8Page()}) {
    const std::string prefixAnswer = PeerCharset(*page, kPeerPrefix);
    if (prefixAnswer != PeerCharset(*page, page->size())) {
      std::fprintf(stderr, "uchardet answers differently on the prefix (%s)\n",
                   prefixAnswer.c_str());
      return 1;
    }
    ByteBuffer buffer = *page;
    std::u16string ours, peer;
    peaks[k][0] = PeakGrowthMiB([&] { ours = DecodeOurs(buffer); });
    peaks[k][1] = PeakGrowthMiB([&] { peer = DecodePeer(*page); });
    ++k;
    if (ours.empty() || ours != peer) {
      std::fprintf(stderr, "decoded texts differ (%zu and %zu units)\n", ours.size(), peer.size());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("pages: GBK %.2f MiB, UTF-8 %.2f MiB\n", GbkPage().size() / 1048576.0,
              Utf8Page().size() / 1048576.0);
  std::printf("peer (uchardet + iconv) time / ours; above 1: ours faster\n");
  PrintSides(reporter, "GBK page", "BM_OursGbk", "BM_PeerGbk", peaks[0][0], peaks[0][1]);
  PrintSides(reporter, "UTF-8 page", "BM_OursUtf8", "BM_PeerUtf8", peaks[1][0], peaks[1][1]);
  benchmark::Shutdown();
  return 0;
}
