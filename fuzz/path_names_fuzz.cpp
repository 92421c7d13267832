// Path templates and file names: names that outside values helped form are never "." or ".."
// and fit the name limit; valid file names are safe names.
#include <algorithm>

#include "foundation/file_helpers.h"
#include "foundation/path_templates.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::u16string domain = input.Next();
  const std::u16string title = input.Next();
  const std::u16string site = input.Next();
  const std::u16string extra = input.Rest();

  // A template whose own text forms no dot-only name: every name of the result must be safe.
  std::u16string templateText = u"save/[域名]/[标题值]-[当前发布站点域名]/x[标题值]/[域名][标题值]";
  ExpandPathTemplate(templateText, std::nullopt, domain, title, site, std::nullopt);
  size_t start = 0;
  while (start <= templateText.size()) {
    size_t slash = templateText.find(u'/', start);
    if (slash == std::u16string::npos) slash = templateText.size();
    const std::u16string name = templateText.substr(start, slash - start);
    FUZZ_CHECK(name.empty() || fuzz::IsSafeName(name));
    start = slash + 1;
  }
  // Any template with any values: no crash, no runaway size.
  std::u16string anyTemplate = extra;
  ExpandPathTemplate(anyTemplate, title, domain, title, site, domain);

  FUZZ_CHECK(fuzz::IsSafeName(ValidFileNameCopy(extra, 0)));
  const std::u16string relative = ValidFileNameCopy(extra, 1);
  for (const std::u16string& name : SafePathNames(relative)) FUZZ_CHECK(fuzz::IsSafeName(name));
  FUZZ_CHECK(SafePathNames(relative).size() ==
             static_cast<size_t>(std::count(relative.begin(), relative.end(), u'/')) +
                 (relative.empty() ? 0 : 1));
  int lower = 0, upper = 0;
  ParseNumberRange(title, lower, upper, u"-");
  FUZZ_CHECK(lower <= upper);
  return 0;
}
