// Configuration text: any text parses, and what it parsed writes out and reads back the same.
#include "foundation/config_store.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::u16string section = input.Next();
  const std::u16string key = input.Next();
  const std::u16string text = input.Rest();

  rg_DorvaneNeiCunPeiZhiJiLei config;
  ParseConfigText(config, text);
  std::u16string written;
  ConfigToText(config, written);
  rg_DorvaneNeiCunPeiZhiJiLei again;
  ParseConfigText(again, written);
  std::u16string rewritten;
  ConfigToText(again, rewritten);
  FUZZ_CHECK(rewritten == written);
  ConfigSetValue(config, section, key, u"v");
  FUZZ_CHECK(ConfigGetValue(config, section, key, u"default") == u"v");
  return 0;
}
