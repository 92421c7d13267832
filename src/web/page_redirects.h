// Text-only page helpers of the web access layer: comments out, the client-side redirect a page
// makes by itself (meta refresh or a script assigning the location), and link resolution.
#pragma once

#include <string>
#include <string_view>

// Removes every HTML comment ("<!--" to the nearest "-->", across lines) from the text; an
// unclosed "<!--" stays. Linear in the text's length; safe on any thread.
void StripHtmlComments(std::u16string& text);

// The absolute address to which the page sends the browser (a meta refresh in its head, or the
// first script's assignment to location.href, self.location, window.location, top.location or
// window.location.replace(...)), resolved against base; empty when there is none. Comments and
// noscript elements are ignored. Pumps the calling thread's messages while it searches.
std::u16string FindPageRedirect(std::u16string_view page, std::u16string_view base);

// The absolute address of a link found in a page whose address is base. The link is trimmed and
// cut at its first "#"; "//x" gives "https://x"; a link with "://" is taken as it is; "/x" joins
// the base's scheme and host; "?q" replaces the base's query; any other link (also "javascript:"
// and "mailto:" ones) joins the base's folder, and "." and ".." segments are resolved as RFC 3986
// does (never above the host). An empty or fragment-only link gives the base's folder with "/".
std::u16string ResolveRelativeUrl(std::u16string_view base, std::u16string_view link);
