// Reading speed of our lenient JSON reader against RapidJSON and nlohmann::json on the same
// documents: one 30-item answer of the image search interface and a 10 MB document. Equal work on
// every side:
// from the UTF-8 bytes (ours converts them to text inside the time measured) to every name and
// string decoded and every number read, as a caller reading the whole answer would; ours keeps
// values as written, so it decodes them while walking the tree, and nlohmann, which decoded them
// while parsing, walks its tree too, as does RapidJSON. All results are compared before timing,
// which also measures each side's peak memory on each document.
#include "foundation/json.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/json_paths.h"
#include "platform/core/text.h"
#include "side_usage.h"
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

// What both sides give: every name and string value decoded, every number read.
struct Values {
  std::vector<std::u16string> strings;
  std::vector<std::string> utf8Strings;  // the peers' side, compared after conversion
  std::vector<double> numbers;
};

// A raw JSON string (quotes included) decoded: the escapes of RFC 8259, surrogate pairs joined.
std::u16string DecodeJsonString(std::u16string_view raw) {
  if (raw.size() >= 2 && (raw.front() == u'"' || raw.front() == u'\''))
    raw = raw.substr(1, raw.size() - 2);
  std::u16string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char16_t c = raw[i];
    if (c != u'\\' || i + 1 >= raw.size()) {
      out += c;
      continue;
    }
    c = raw[++i];
    switch (c) {
      case u'b':
        out += u'\b';
        break;
      case u'f':
        out += u'\f';
        break;
      case u'n':
        out += u'\n';
        break;
      case u'r':
        out += u'\r';
        break;
      case u't':
        out += u'\t';
        break;
      case u'u': {
        int value = 0, k = 0;
        for (; k < 4 && i + 1 + k < raw.size() && HexDigitValue(raw[i + 1 + k]) >= 0; ++k)
          value = value * 16 + HexDigitValue(raw[i + 1 + k]);
        if (k < 4) {
          out += u'u';
          break;
        }
        out += static_cast<char16_t>(value);
        i += 4;
        break;
      }
      default:
        out += c;
        break;
    }
  }
  return out;
}

double ReadNumber(std::u16string_view raw) {
  char buffer[64];
  const size_t n = std::min(raw.size(), sizeof buffer - 1);
  for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(raw[i]);
  buffer[n] = 0;
  return std::strtod(buffer, nullptr);
}

void WalkOurs(const rg_DorvaneJSONJieDian& node, Values& v) {
  if (!node.name.empty()) v.strings.push_back(DecodeJsonString(node.name));
  if (node.type == kJsonString) {
    v.strings.push_back(DecodeJsonString(node.value));
  } else if (node.type == kJsonBare && !node.value.empty() &&
             (node.value[0] == u'-' || (node.value[0] >= u'0' && node.value[0] <= u'9'))) {
    v.numbers.push_back(ReadNumber(node.value));
  }
  for (const auto& child : node.children) WalkOurs(*child, v);
}

Values ReadOurs(rg_DorvaneJSONLei& doc, const std::string& utf8) {
  JsonParse(doc, Utf8ToText(utf8));
  Values v;
  // The root carries a name of its own that is no part of the document.
  for (const auto& child : doc.root.children) WalkOurs(*child, v);
  return v;
}

void WalkPeer(const nlohmann::json& node, Values& v) {
  if (node.is_object()) {
    for (const auto& [key, child] : node.items()) {
      v.utf8Strings.push_back(key);
      WalkPeer(child, v);
    }
  } else if (node.is_array()) {
    for (const auto& child : node) WalkPeer(child, v);
  } else if (node.is_string()) {
    v.utf8Strings.push_back(node.get<std::string>());
  } else if (node.is_number()) {
    v.numbers.push_back(node.get<double>());
  }
}

Values ReadPeer(const std::string& utf8) {
  Values v;
  WalkPeer(nlohmann::json::parse(utf8), v);
  return v;
}

void WalkRapid(const rapidjson::Value& node, Values& v) {
  if (node.IsObject()) {
    for (const auto& member : node.GetObject()) {
      v.utf8Strings.emplace_back(member.name.GetString(), member.name.GetStringLength());
      WalkRapid(member.value, v);
    }
  } else if (node.IsArray()) {
    for (const auto& child : node.GetArray()) WalkRapid(child, v);
  } else if (node.IsString()) {
    v.utf8Strings.emplace_back(node.GetString(), node.GetStringLength());
  } else if (node.IsNumber()) {
    v.numbers.push_back(node.GetDouble());
  }
}

Values ReadRapid(const std::string& utf8) {
  Values v;
  rapidjson::Document doc;
  doc.Parse(utf8.data(), utf8.size());
  if (!doc.HasParseError()) WalkRapid(doc, v);
  return v;
}

// Both sides' values as sorted lists (nlohmann keeps an object's members sorted by name).
bool SameValues(Values ours, Values peer) {
  for (const std::string& s : peer.utf8Strings) peer.strings.push_back(Utf8ToText(s));
  std::sort(ours.strings.begin(), ours.strings.end());
  std::sort(peer.strings.begin(), peer.strings.end());
  std::sort(ours.numbers.begin(), ours.numbers.end());
  std::sort(peer.numbers.begin(), peer.numbers.end());
  if (ours.strings.size() != peer.strings.size() || ours.numbers.size() != peer.numbers.size())
    std::fprintf(stderr, "counts: strings %zu and %zu, numbers %zu and %zu\n", ours.strings.size(),
                 peer.strings.size(), ours.numbers.size(), peer.numbers.size());
  for (size_t i = 0; i < std::min(ours.strings.size(), peer.strings.size()); ++i)
    if (ours.strings[i] != peer.strings[i]) {
      std::fprintf(stderr, "first differing string: \"%s\" and \"%s\"\n",
                   TextToUtf8(ours.strings[i]).c_str(), TextToUtf8(peer.strings[i]).c_str());
      break;
    }
  return ours.strings == peer.strings && ours.numbers == peer.numbers && !ours.strings.empty();
}

// Throughput is counted in bytes of the UTF-8 document for both parsers, so the figures compare.
// One untimed parse first on each side: fresh pages from the kernel are slow on virtual
// machines, and whichever parser ran second would otherwise reuse the first one's freed heap.
void OursParse(benchmark::State& state, const Sample& sample) {
  rg_DorvaneJSONLei doc;
  benchmark::DoNotOptimize(ReadOurs(doc, sample.utf8));
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(ReadOurs(doc, sample.utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sample.utf8.size()));
}

void NlohmannParse(benchmark::State& state, const Sample& sample) {
  benchmark::DoNotOptimize(ReadPeer(sample.utf8));
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(ReadPeer(sample.utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sample.utf8.size()));
}

void RapidJsonParse(benchmark::State& state, const Sample& sample) {
  benchmark::DoNotOptimize(ReadRapid(sample.utf8));
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(ReadRapid(sample.utf8));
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
BENCHMARK_CAPTURE(RapidJsonParse, answer30, SmallSample());
BENCHMARK_CAPTURE(NlohmannParse, answer30, SmallSample());
BENCHMARK_CAPTURE(OursParse, document10MB, LargeSample())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RapidJsonParse, document10MB, LargeSample())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NlohmannParse, document10MB, LargeSample())->Unit(benchmark::kMillisecond);
BENCHMARK(OursAnswerPage);

// Peak memory of each side on each document, measured once each in the check.
struct Peaks {
  double ours = -1, rapid = -1, nlohmann = -1;
};

// MB/s of the parsers on each document, from the times the reporter kept, with each side's
// processor time and peak memory.
void PrintComparison(const TimingReporter& reporter, const Peaks (&peaks)[2]) {
  const std::pair<const char*, const Sample*> samples[] = {{"answer30", &SmallSample()},
                                                           {"document10MB", &LargeSample()}};
  std::printf("\npeer time / ours; above 1: ours faster\n");
  for (size_t k = 0; k < 2; ++k) {
    const auto& [name, sample] = samples[k];
    const std::string ours = std::string("OursParse/") + name;
    const double megabytes = static_cast<double>(sample->utf8.size()) / (1024.0 * 1024.0);
    std::printf("%s: ours %.1f MB/s, RapidJSON %.1f MB/s, nlohmann::json %.1f MB/s\n", name,
                megabytes / reporter.Seconds(ours),
                megabytes / reporter.Seconds(std::string("RapidJsonParse/") + name),
                megabytes / reporter.Seconds(std::string("NlohmannParse/") + name));
    PrintSides(reporter, "  RapidJSON", ours, std::string("RapidJsonParse/") + name, peaks[k].ours,
               peaks[k].rapid);
    PrintSides(reporter, "  nlohmann::json", ours, std::string("NlohmannParse/") + name,
               peaks[k].ours, peaks[k].nlohmann);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Peaks peaks[2];
  int k = 0;
  for (const Sample* sample : {&SmallSample(), &LargeSample()}) {
    rg_DorvaneJSONLei doc;
    Values ours, rapid, nlohmann;
    peaks[k].ours = PeakGrowthMiB([&] { ours = ReadOurs(doc, sample->utf8); });
    peaks[k].rapid = PeakGrowthMiB([&] { rapid = ReadRapid(sample->utf8); });
    peaks[k].nlohmann = PeakGrowthMiB([&] { nlohmann = ReadPeer(sample->utf8); });
    ++k;
    if (!SameValues(ours, nlohmann) || !SameValues(ours, rapid)) {
      std::fprintf(stderr, "the values read differ from the peers'\n");
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintComparison(reporter, peaks);
  benchmark::Shutdown();
  return 0;
}
