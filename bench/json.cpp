// Parsing speed of our lenient JSON reader against nlohmann::json on the same documents: one
// 30-item answer of the image search interface and a 10 MB document.
#include "foundation/json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/json_paths.h"
#include "platform/text.h"
#include "timing_reporter.h"

namespace {

std::string SearchItem(int i) {
  static const char* titles[] = {"春天的樱花 高清壁纸", "猫咪\\\"小橘\\\"在晒太阳", "北京故宫 雪景",
                                 "手绘插画：山水",      "\\u7ea2\\u53f6 秋色",      "海边日落 4K"};
  char buffer[640];
  std::snprintf(
      buffer, sizeof buffer,
      "{\"id\":\"%08x%08x\",\"title\":\"%s 第%d张\",\"width\":\"%d\",\"height\":\"%d\","
      "\"imgsize\":\"%dKB\",\"imgtype\":\"jpg\",\"img\":\"https:\\/\\/img%d.example.com"
      "\\/pics\\/t01%08x.jpg\",\"thumb\":\"https:\\/\\/thumb.example.com\\/t\\/%d_200.jpg\","
      "\"index\":%d,\"isgif\":false,\"score\":%d.%02d}",
      i * 2654435761u, i * 40503u, titles[i % 6], i, 640 + i % 7 * 160, 480 + i % 5 * 120,
      20 + i % 900, i % 4, i * 2246822519u, i, i, i % 100, i % 97);
  return buffer;
}

std::string SearchAnswer(int items) {
  std::string answer = "{\"total\":\"1520\",\"end\":false,\"lastindex\":30,\"list\":[";
  for (int i = 0; i < items; ++i) {
    if (i) answer += ',';
    answer += SearchItem(i);
  }
  answer += "]}";
  return answer;
}

// About 10 MB: search answers nested in pages, with arrays of numbers between them.
std::string LargeDocument() {
  std::string doc = "{\"pages\":[";
  for (int page = 0; doc.size() < 10u * 1024 * 1024; ++page) {
    if (page) doc += ',';
    doc += "{\"page\":" + std::to_string(page) + ",\"answer\":" + SearchAnswer(30) + ",\"sizes\":[";
    for (int k = 0; k < 40; ++k) {
      if (k) doc += ',';
      doc += std::to_string(page * 40 + k);
    }
    doc += "]}";
  }
  doc += "]}";
  return doc;
}

struct Sample {
  std::string utf8;
  std::u16string text;
};

const Sample& SmallSample() {
  static const Sample sample = [] {
    Sample s{SearchAnswer(30), {}};
    s.text = Utf8ToText(s.utf8);
    return s;
  }();
  return sample;
}

const Sample& LargeSample() {
  static const Sample sample = [] {
    Sample s{LargeDocument(), {}};
    s.text = Utf8ToText(s.utf8);
    return s;
  }();
  return sample;
}

// Throughput is counted in bytes of the UTF-8 document for both parsers, so the figures compare.
// One untimed parse first on each side: fresh pages from the kernel are slow on virtual
// machines, and whichever parser ran second would otherwise reuse the first one's freed heap.
void OursParse(benchmark::State& state, const Sample& sample) {
  rg_DorvaneJSONLei doc;
  JsonParse(doc, sample.text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(JsonParse(doc, sample.text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sample.utf8.size()));
}

void NlohmannParse(benchmark::State& state, const Sample& sample) {
  benchmark::DoNotOptimize(nlohmann::json::parse(sample.utf8));
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(sample.utf8);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sample.utf8.size()));
}

// What the keyword panel does per page: decode the UTF-8 answer, parse, read every item's fields.
void OursAnswerPage(benchmark::State& state) {
  rg_DorvaneJSONLei doc;
  const char16_t* fields[] = {u"].title",   u"].width",   u"].height",
                              u"].imgsize", u"].imgtype", u"].img"};
  for (auto _ : state) {
    JsonParse(doc, Utf8ToText(SmallSample().utf8));
    const int items = JsonGetNode(doc, u"list").ChildCount();
    for (int i = 0; i < items; ++i) {
      const std::u16string prefix = u"list[" + Utf8ToText(std::to_string(i));
      for (const char16_t* field : fields)
        benchmark::DoNotOptimize(JsonGetText(doc, prefix + field));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(SmallSample().utf8.size()));
}

BENCHMARK_CAPTURE(OursParse, answer30, SmallSample());
BENCHMARK_CAPTURE(NlohmannParse, answer30, SmallSample());
BENCHMARK_CAPTURE(OursParse, document10MB, LargeSample())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NlohmannParse, document10MB, LargeSample())->Unit(benchmark::kMillisecond);
BENCHMARK(OursAnswerPage);

// MB/s of both parsers on each document, from the times the reporter kept.
void PrintComparison(const TimingReporter& reporter) {
  const std::pair<const char*, const Sample*> samples[] = {{"answer30", &SmallSample()},
                                                           {"document10MB", &LargeSample()}};
  for (const auto& [name, sample] : samples) {
    const double ours = reporter.Seconds(std::string("OursParse/") + name);
    const double peer = reporter.Seconds(std::string("NlohmannParse/") + name);
    if (ours <= 0 || peer <= 0) continue;
    const double megabytes = static_cast<double>(sample->utf8.size()) / (1024.0 * 1024.0);
    std::printf("%-13s ours %8.1f MB/s   nlohmann::json %8.1f MB/s   ratio ours/peer %.2f\n", name,
                megabytes / ours, megabytes / peer, peer / ours);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintComparison(reporter);
  benchmark::Shutdown();
  return 0;
}
