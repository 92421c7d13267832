// Extracting every picture address ("img,src") and link ("a,href") of a 2 MB page with our page
// parser, against two peers in the same run: libxml2's streaming HTML parser, which like ours
// builds no document and reports each element as it passes (the fair peer), and gumbo, which
// builds the whole document tree that is then walked (shown for reference: it does more work than
// the job needs). All start from the page's UTF-8 bytes: ours converts them to text first, inside
// the time measured, and all give their values as text, checked equal before timing.
#include "web/page_parser.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "side_usage.h"
#include "timing_reporter.h"

namespace {

constexpr int kBlocks = 5000;

// Nested divs, one picture and one link per block, scripts with comparisons, comments with
// stray ">", Chinese text: markup as real pages have it, well-formed so that a tree builder
// keeps source order.
const std::string& PageUtf8() {
  static const std::string page = [] {
    std::string s =
        "<!DOCTYPE html>\n<html><head><title>样例页面</title>\n"
        "<meta charset=\"utf-8\"><script>var start = 1; if (start > 0) {}</script>"
        "</head>\n<body>\n";
    for (int i = 0; i < kBlocks; ++i) {
      const std::string n = std::to_string(i);
      s += "<div class=\"section s" + n + "\"><div class=\"row\"><div class=\"cell\">\n";
      s += "<p>第" + n +
           "段 Some paragraph text with <b>bold</b> and <i>italic</i> words, "
           "和一些中文。</p>\n";
      s += "<a href=\"/pages/item-" + n + ".htm?x=" + n + "\" title=\"Item " + n + "\">链接 " + n +
           "</a>\n";
      s += "<IMG SRC=\"/images/" + n + "/photo_" + n + ".jpg\" alt=\"图片 " + n +
           "\" width=\"120\" height=\"90\">\n";
      s += "<!-- block " + n + ": a > b, layout note -->\n";
      if (i % 5 == 0) {
        s += "<script type=\"text/javascript\">var v" + n + " = " + n + "; if (v" + n +
             " > 3 && v" + n + " < 9) { v" + n + " -= 1; }</script>\n";
      }
      s += "<ul><li>one</li><li>" + n + "</li></ul>\n";
      s += "<span class=\"note\">附注</span>\n";
      s += "</div></div></div>\n";
    }
    s += "</body></html>\n";
    return s;
  }();
  return page;
}

struct Values {
  std::vector<std::u16string> pictures, links;
  bool operator==(const Values&) const = default;
};

Values ExtractWithOurParser(const std::string& bytes) {
  const std::u16string page = Utf8ToText(bytes);
  Values v;
  rg_DorvaneWangYeJieXiLei parser;
  const int pictures = parser.FindElements(page, u"img,src");
  v.pictures.reserve(pictures);
  for (int i = 0; i < pictures; ++i)
    v.pictures.push_back(AttributeValue(parser.ElementAt(i), u"src"));
  const int links = parser.FindElements(page, u"a,href");
  v.links.reserve(links);
  for (int i = 0; i < links; ++i) v.links.push_back(AttributeValue(parser.ElementAt(i), u"href"));
  return v;
}

Values ExtractWithGumbo(const std::string& page) {
  Values v;
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  std::vector<const GumboNode*> stack{output->root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    if (element.tag == GUMBO_TAG_IMG || element.tag == GUMBO_TAG_A) {
      const char* name = element.tag == GUMBO_TAG_IMG ? "src" : "href";
      if (const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name)) {
        (element.tag == GUMBO_TAG_IMG ? v.pictures : v.links).push_back(Utf8ToText(a->value));
      }
    }
    for (unsigned i = element.children.length; i-- > 0;) {
      stack.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return v;
}

// libxml2's push parser with only an element-start handler: no tree is built.
void OnLibxmlElement(void* context, const xmlChar* name, const xmlChar** attributes) {
  auto& v = *static_cast<Values*>(context);
  const char* tag = reinterpret_cast<const char*>(name);
  const bool picture = std::strcmp(tag, "img") == 0;
  if ((!picture && std::strcmp(tag, "a") != 0) || !attributes) return;
  const char* wanted = picture ? "src" : "href";
  for (const xmlChar** a = attributes; a[0]; a += 2) {
    if (std::strcmp(reinterpret_cast<const char*>(a[0]), wanted) != 0) continue;
    (picture ? v.pictures : v.links)
        .push_back(Utf8ToText(a[1] ? reinterpret_cast<const char*>(a[1]) : ""));
    break;
  }
}

Values ExtractWithLibxml(const std::string& page) {
  Values v;
  htmlSAXHandler sax{};
  sax.startElement = OnLibxmlElement;
  htmlParserCtxtPtr context =
      htmlCreatePushParserCtxt(&sax, &v, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  htmlCtxtUseOptions(context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  htmlParseChunk(context, page.data(), static_cast<int>(page.size()), 1);
  htmlFreeParserCtxt(context);
  return v;
}

template <Values (*Extract)(const std::string&)>
void BM_Extract(benchmark::State& state) {
  CpuCounter cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(Extract(PageUtf8()));
  state.SetBytesProcessed(int64_t(state.iterations()) * PageUtf8().size());
}

BENCHMARK(BM_Extract<ExtractWithOurParser>)->Name("BM_OurParser")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract<ExtractWithLibxml>)->Name("BM_LibxmlStreaming")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract<ExtractWithGumbo>)
    ->Name("BM_GumboParseAndWalk")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Keep freed megabyte blocks in the heap, so that every side works on warm memory.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  xmlInitParser();
  PageUtf8();
  Values ours, libxml, gumbo;
  const double oursPeak = PeakGrowthMiB([&] { ours = ExtractWithOurParser(PageUtf8()); });
  const double libxmlPeak = PeakGrowthMiB([&] { libxml = ExtractWithLibxml(PageUtf8()); });
  const double gumboPeak = PeakGrowthMiB([&] { gumbo = ExtractWithGumbo(PageUtf8()); });
  std::printf("page: %.2f MB UTF-8, %zu pictures, %zu links (libxml2: %zu, %zu; gumbo: %zu, %zu)\n",
              PageUtf8().size() / 1048576.0, ours.pictures.size(), ours.links.size(),
              libxml.pictures.size(), libxml.links.size(), gumbo.pictures.size(),
              gumbo.links.size());
  if (!(ours == libxml) || !(ours == gumbo) || ours.pictures.size() != kBlocks ||
      ours.links.size() != kBlocks) {
    std::fprintf(stderr, "the value lists differ between the parsers\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\npeer time / ours; above 1: ours faster\n");
  PrintSides(reporter, "libxml2 stream", "BM_OurParser", "BM_LibxmlStreaming", oursPeak,
             libxmlPeak);
  PrintSides(reporter, "gumbo tree", "BM_OurParser", "BM_GumboParseAndWalk", oursPeak, gumboPeak);
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
