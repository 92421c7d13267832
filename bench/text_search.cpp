// FastReplaceAll and TextBetweenMarkers on a 5 MiB text, each against plain
// std::u16string::find code doing the same work in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>

#include "foundation/fast_search.h"
#include "foundation/text_utils.h"
#include "platform/core/text.h"
#include "side_usage.h"
#include "timing_reporter.h"

namespace {

// About 5 MiB of UTF-16 shaped like a saved picture gallery page: the addresses, titles and
// "|"-separated tag lists of a few thousand items, in mixed ASCII and CJK, CR LF line breaks.
const std::u16string& SampleText() {
  static const std::u16string text = [] {
    const size_t target = 5u * 1024 * 1024 / sizeof(char16_t);
    const std::u16string titles[] = {u"sunset beach",
                                     u"风景 壁纸",
                                     u"mountain lake at dawn",
                                     u"猫",
                                     u"city lights night skyline",
                                     u"花朵 特写 高清"};
    std::u16string out = u"<!DOCTYPE html>\r\n<html><body><ul class=\"gallery\">\r\n";
    out.reserve(target + 1024);
    for (size_t i = 0; out.size() < target; ++i) {
      const std::u16string id = Utf8ToText(std::to_string(100000 + i * 7));
      const std::u16string& title = titles[i % 6];
      out += u"<li class=\"item\" data-id=\"" + id +
             u"\">\r\n  <a href=\"https://www.example.com/photo/" + id +
             u".html\" target=\"_blank\" title=\"" + title +
             u"\">\r\n    <IMG src=\"https://img.example.com/upload/2023/05/" + id +
             u"_800x600.jpg\" alt=\"" + title +
             u"\" width=\"800\" height=\"600\">\r\n  </a>\r\n  <p class=\"tags\">" + title + u"|" +
             titles[(i + 1) % 6] + u"|" + titles[(i + 2) % 6] + u"</p>\r\n</li>\r\n";
    }
    return out;
  }();
  return text;
}

// The plain way: std::u16string::find from left to right, non-overlapping.
void PlainReplaceAll(std::u16string& text, std::u16string_view find,
                     std::u16string_view replacement) {
  std::u16string result;
  result.reserve(text.size() + text.size() / 10);
  size_t copied = 0;
  for (size_t p = text.find(find); p != std::u16string::npos; p = text.find(find, copied)) {
    result.append(text, copied, p - copied).append(replacement);
    copied = p + find.size();
  }
  result.append(text, copied, std::u16string::npos);
  text.swap(result);
}

// Cuts every picture address out of the page, as the page scanners do, and sums their lengths.
// TextBetweenMarkers compares ASCII case-insensitively; the page's "<IMG" is upper case, so the
// plain peer searches for that spelling and still finds the same pieces.
size_t WalkWithTextBetweenMarkers(const std::u16string& text) {
  size_t total = 0;
  PositionHolder holder = 0;
  while (holder >= 0) total += TextBetweenMarkers(text, u"<img src=\"", u"\"", holder).size();
  return total;
}

size_t WalkWithPlainFind(const std::u16string& text) {
  const std::u16string_view left = u"<IMG src=\"", right = u"\"";
  size_t total = 0;
  size_t p = 0;
  while (true) {
    const size_t b = text.find(left, p);
    if (b == std::u16string::npos) break;
    const size_t c = text.find(right, b + left.size());
    if (c == std::u16string::npos) break;
    total += std::u16string(text, b + left.size(), c - b - left.size()).size();
    p = c + right.size();
  }
  return total;
}

// The copy of the input is not timed: both sides start from the same fresh text.
void BM_FastReplaceAll(benchmark::State& state) {
  std::u16string text;
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    text = SampleText();
    cpu.Resume();
    state.ResumeTiming();
    FastReplaceAll(text, u"|", u"\r\n");
    FastReplaceAll(text, u"\r\n", u"|");
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * SampleText().size() * 2 * 2);
}

void BM_PlainReplaceAll(benchmark::State& state) {
  std::u16string text;
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    text = SampleText();
    cpu.Resume();
    state.ResumeTiming();
    PlainReplaceAll(text, u"|", u"\r\n");
    PlainReplaceAll(text, u"\r\n", u"|");
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * SampleText().size() * 2 * 2);
}

void BM_TextBetweenMarkers(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(WalkWithTextBetweenMarkers(SampleText()));
  state.SetBytesProcessed(int64_t(state.iterations()) * SampleText().size() * 2);
}

void BM_PlainFindBetweenMarkers(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(WalkWithPlainFind(SampleText()));
  state.SetBytesProcessed(int64_t(state.iterations()) * SampleText().size() * 2);
}

BENCHMARK(BM_FastReplaceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReplaceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBetweenMarkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFindBetweenMarkers)->Unit(benchmark::kMillisecond);

// The two ways must agree before their times mean anything.
bool ResultsAgree() {
  std::u16string fast = SampleText(), plain = SampleText();
  FastReplaceAll(fast, u"|", u"\r\n");
  PlainReplaceAll(plain, u"|", u"\r\n");
  return fast == plain &&
         WalkWithTextBetweenMarkers(SampleText()) == WalkWithPlainFind(SampleText());
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed megabyte blocks in the heap: otherwise every iteration maps fresh pages and the
  // page faults, the same for both sides, drown the text work being compared.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // Peak memory of one round of each side, from the same copy of the text.
  double peaks[4];
  {
    std::u16string text = SampleText();
    peaks[0] = PeakGrowthMiB([&] {
      FastReplaceAll(text, u"|", u"\r\n");
      FastReplaceAll(text, u"\r\n", u"|");
    });
    text = SampleText();
    peaks[1] = PeakGrowthMiB([&] {
      PlainReplaceAll(text, u"|", u"\r\n");
      PlainReplaceAll(text, u"\r\n", u"|");
    });
    peaks[2] =
        PeakGrowthMiB([] { benchmark::DoNotOptimize(WalkWithTextBetweenMarkers(SampleText())); });
    peaks[3] = PeakGrowthMiB([] { benchmark::DoNotOptimize(WalkWithPlainFind(SampleText())); });
  }
  if (!ResultsAgree()) {
    std::fprintf(stderr, "FastReplaceAll or TextBetweenMarkers differ from the plain code\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("text: %zu UTF-16 code units (%.1f MiB)\n", SampleText().size(),
              SampleText().size() * 2 / 1048576.0);
  std::printf("peer (std::u16string::find) time / ours; above 1: ours faster\n");
  PrintSides(reporter, "FastReplaceAll", "BM_FastReplaceAll", "BM_PlainReplaceAll", peaks[0],
             peaks[1]);
  PrintSides(reporter, "between markers", "BM_TextBetweenMarkers", "BM_PlainFindBetweenMarkers",
             peaks[2], peaks[3]);
  benchmark::Shutdown();
  return 0;
}
