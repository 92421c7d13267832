// The save-path template expansion and the name fit over names of 1,000 to 1,000,000 units: the
// time per unit stays flat. The fit is compared with the fit that erased one unit at a time
// (tests/support/erasing_name_fit.h) where that finishes in reasonable time; the expansion has no
// peer doing the same work, so its sizes are compared with each other.
#include "foundation/path_templates.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "side_usage.h"
#include "support/erasing_name_fit.h"
#include "timing_reporter.h"

namespace {

// A name of the template's own units and outside ones, mixed as a template with several values
// in one name gives them: ASCII, CJK and surrogate pairs, a quarter of it the template's.
struct MarkedName {
  std::u16string name;
  std::vector<bool> outside;
};

MarkedName MakeName(size_t units) {
  static const std::u16string pieces[] = {u"img_", u"风景", u"\U0001F600", u"2024",
                                          u"host.example"};
  MarkedName out;
  for (size_t i = 0; out.name.size() < units; ++i) {
    const std::u16string& piece = pieces[i % 5];
    const bool own = i % 4 == 0;
    for (char16_t c : piece) {
      if (out.name.size() == units) break;
      out.name.push_back(c);
      out.outside.push_back(!own);
    }
  }
  // A cut must not leave half a pair at the end.
  if (out.name.back() >= 0xD800 && out.name.back() <= 0xDBFF) out.name.back() = u'x';
  return out;
}

// A template of about the given length, one long name of text, values and date tokens.
std::u16string MakeTemplate(size_t units) {
  std::u16string out = u"save/";
  while (out.size() < units) out += u"pic_[域名]-[标题值]_[年月日]-";
  return out;
}

using NameFit = void (*)(std::u16string&, std::vector<bool>&, size_t);

// One fit over a fresh copy of the name each iteration; the copy is not timed.
template <NameFit Fit>
void BM_Fit(benchmark::State& state) {
  const MarkedName source = MakeName(static_cast<size_t>(state.range(0)));
  CpuCounter cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    cpu.Pause();
    MarkedName name = source;
    cpu.Resume();
    state.ResumeTiming();
    Fit(name.name, name.outside, 255);
    benchmark::DoNotOptimize(name.name.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_ExpandPathTemplate(benchmark::State& state) {
  const std::u16string source = MakeTemplate(static_cast<size_t>(state.range(0)));
  CpuCounter cpu(state);
  for (auto _ : state) {
    std::u16string text = source;
    ExpandPathTemplate(text, std::nullopt, u"www.example.com", u"3A2F11C0");
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(source.size()));
  state.SetComplexityN(static_cast<int64_t>(source.size()));
}

BENCHMARK(BM_Fit<FitOutsideUnits>)
    ->Name("BM_FitOutsideUnits")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
// Erasing costs the square of the length: a million units would take hours.
BENCHMARK(BM_Fit<FitOutsideUnitsByErasing>)
    ->Name("BM_FitByErasing")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNSquared)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandPathTemplate)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// "/<units>", the suffix of a benchmark's name at that size.
std::string SizeSuffix(int units) {
  std::string suffix = "/";
  suffix += std::to_string(units);
  return suffix;
}

// The two fits must agree before their times mean anything.
bool FitsAgree() {
  for (size_t units : {1000u, 10000u, 30000u}) {
    MarkedName ours = MakeName(units), peer = MakeName(units);
    FitOutsideUnits(ours.name, ours.outside, 255);
    FitOutsideUnitsByErasing(peer.name, peer.outside, 255);
    if (ours.name != peer.name || ours.outside != peer.outside) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed megabyte blocks in the heap: otherwise the largest sizes map fresh pages on every
  // iteration and time the page faults instead of the work.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  if (!FitsAgree()) {
    std::fprintf(stderr, "the one-pass fit and the erasing fit differ\n");
    return 1;
  }
  double peaks[2];
  {
    MarkedName ours = MakeName(10000), peer = MakeName(10000);
    peaks[0] = PeakGrowthMiB([&] { FitOutsideUnits(ours.name, ours.outside, 255); });
    peaks[1] = PeakGrowthMiB([&] { FitOutsideUnitsByErasing(peer.name, peer.outside, 255); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("time per unit (ns):\n%10s %14s %14s %14s\n", "units", "fit", "erasing fit",
              "expansion");
  for (int units = 1000; units <= 1000000; units *= 10) {
    const std::string n = SizeSuffix(units);
    auto perUnit = [&](const std::string& name) {
      const double s = reporter.Seconds(name + n);
      return s > 0 ? s * 1e9 / units : 0;
    };
    std::printf("%10d %14.2f %14.2f %14.2f\n", units, perUnit("BM_FitOutsideUnits"),
                perUnit("BM_FitByErasing"), perUnit("BM_ExpandPathTemplate"));
  }
  std::printf("peer (erasing fit) time / ours; above 1: ours faster\n");
  for (int units = 1000; units <= 100000; units *= 10) {
    const std::string n = SizeSuffix(units);
    const bool measured = units == 10000;
    PrintSides(reporter, ("fit " + std::to_string(units)).c_str(), "BM_FitOutsideUnits" + n,
               "BM_FitByErasing" + n, measured ? peaks[0] : -1, measured ? peaks[1] : -1);
  }
  benchmark::Shutdown();
  return 0;
}
