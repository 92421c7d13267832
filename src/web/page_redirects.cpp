#include "web/page_redirects.h"

#include <utility>

#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"
#include "web/page_parser.h"

namespace {

constexpr size_t kNone = std::u16string_view::npos;

std::u16string Between(std::u16string_view text, std::u16string_view left,
                       std::u16string_view right) {
  PositionHolder holder = 0;
  return TextBetweenMarkers(text, left, right, holder, false, true);
}

// "." and ".." segments of a path resolved as RFC 3986 (5.2.4) does; never above the root.
std::u16string RemoveDotSegments(std::u16string_view path) {
  std::u16string in(path);
  std::u16string out;
  auto dropLastSegment = [&out] {
    const size_t slash = out.rfind(u'/');
    out.resize(slash == kNone ? 0 : slash);
  };
  size_t i = 0;
  while (i < in.size()) {
    const std::u16string_view rest = std::u16string_view(in).substr(i);
    if (rest.starts_with(u"../")) {
      i += 3;
    } else if (rest.starts_with(u"./")) {
      i += 2;
    } else if (rest.starts_with(u"/./")) {
      i += 2;
    } else if (rest == u"/.") {
      in.replace(i, 2, u"/");
    } else if (rest.starts_with(u"/../")) {
      i += 3;
      dropLastSegment();
    } else if (rest == u"/..") {
      in.replace(i, 3, u"/");
      dropLastSegment();
    } else if (rest == u"." || rest == u"..") {
      i = in.size();
    } else {
      size_t next = in.find(u'/', i + 1);
      if (next == kNone) next = in.size();
      out.append(in, i, next - i);
      i = next;
    }
  }
  return out;
}

// The path of an address resolved, its query left alone.
std::u16string ResolvePath(std::u16string_view address) {
  const size_t query = address.find(u'?');
  const std::u16string_view path = address.substr(0, query);
  return RemoveDotSegments(path) +
         std::u16string(query == kNone ? std::u16string_view() : address.substr(query));
}

}  // namespace

void StripHtmlComments(std::u16string& text) {
  // What the non-greedy pattern <!--[\s\S]*?--> removes with global replacement: each "<!--"
  // with the nearest "-->" after it. A plain scan rather than the regular expression engine,
  // which tries every unclosed "<!--" against the rest of the page (quadratic on a page full of
  // them) and can fail.
  const std::u16string_view source(text);
  std::u16string out;
  size_t copied = 0;
  for (size_t from = 0;;) {
    const size_t open = source.find(u"<!--", from);
    if (open == kNone) break;
    const size_t close = source.find(u"-->", open + 4);
    if (close == kNone) break;  // no later "<!--" can be closed either
    out.append(source.substr(copied, open - copied));
    copied = from = close + 3;
  }
  if (copied == 0) return;
  out.append(source.substr(copied));
  text = std::move(out);
}

std::u16string FindPageRedirect(std::u16string_view page, std::u16string_view base) {
  std::u16string withoutComments(page);
  StripHtmlComments(withoutComments);
  std::u16string withoutNoscript = withoutComments;
  rg_DorvaneWangYeJieXiLei parser;
  parser.RemoveElements(withoutNoscript, u"noscript", u"");

  std::u16string head = parser.FindElementsOne(withoutNoscript, u"head", 0, false);
  if (head.empty()) head = withoutComments;
  const std::u16string meta = parser.FindElementsOne(head, u"meta,http-equiv=refresh", 0, false);
  if (!meta.empty()) {
    const std::u16string content = AttributeValue(meta, u"content");
    std::u16string target = Between(content, u"URL='", u"'");
    if (target.empty()) target = Between(content, u"URL=\"", u"\"");
    if (target.empty()) target = Between(content, u"URL=", u"");
    if (!target.empty()) return ResolveRelativeUrl(base, target);
  }

  // Only the first script counts, and only when it assigns without a condition.
  const std::u16string script = parser.FindElementsOne(withoutComments, u"script", 0, false);
  if (script.empty() || MatchKeywordList(script, u"if(|if (", true, kMatchAnyKeyword, {}, u"|",
                                         nullptr, nullptr, false) == 1) {
    return {};
  }
  std::u16string target;
  for (const char16_t* name :
       {u"location.href", u"self.location", u"window.location", u"top.location"}) {
    target = AttributeValue(script, name);
    if (!target.empty()) break;
  }
  if (target.empty()) {
    target = Between(script, u"window.location.replace(", u")");
    std::erase_if(target, [](char16_t c) { return c == u'"' || c == u'\''; });
  }
  if (target.empty() || target == u"//") return {};
  return ResolveRelativeUrl(base, target);
}

std::u16string ResolveRelativeUrl(std::u16string_view base, std::u16string_view linkText) {
  std::u16string link(TrimListBlanks(linkText));
  const size_t hash = link.find(u'#');
  if (hash != kNone) link.resize(hash);
  if (link.starts_with(u"//")) return u"https:" + link;
  if (link.find(u"://") != kNone) return link;

  // The base page: without its query and fragment, whose "/" must not count as folders.
  const std::u16string_view page = base.substr(0, base.find_first_of(u"?#"));
  const std::u16string root = UrlHostPart(page, 1);
  if (link.starts_with(u"?")) return std::u16string(page) + link;
  if (link.starts_with(u"/")) return root + ResolvePath(link);

  std::u16string folder = PathDirectoryPart(page, 1);
  if (page.find(u"://") != kNone && folder.find(u"://") == kNone) {
    folder = EnsureTrailingSlash(root);  // the base has no path after its host
  } else {
    folder += u"/";
  }
  if (link.empty()) return folder;
  const std::u16string merged = folder + link;
  if (!root.empty() && merged.starts_with(root)) {
    return root + ResolvePath(std::u16string_view(merged).substr(root.size()));
  }
  return ResolvePath(merged);
}
