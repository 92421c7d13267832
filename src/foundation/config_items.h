// The configuration file class: a current section and typed items in it (texts with line
// breaks, integers, booleans), and long texts kept in files of their own in the "ini" folder
// beside the configuration file. UI thread only.
#pragma once

#include <map>
#include <string>

#include "foundation/config_store.h"
#include "platform/core/text.h"

// The configuration file with typed items.
class rg_DorvanePeiZhiLei : public rg_DorvaneNeiCunPeiZhiJiLei {
 public:
  // The section every item operation works in; callers assign it directly. Empty is the section
  // with the empty name.
  std::u16string currentSection;

  friend bool LongTextGet(rg_DorvanePeiZhiLei& config, std::u16string& out,
                          const std::u16string& key, const std::u16string& defaultValue);
  friend bool LongTextSet(rg_DorvanePeiZhiLei& config, const std::u16string& key,
                          const std::u16string& text);

 private:
  // Long-text file name -> the bytes last read from or written to it (or the default returned
  // for a missing file), so that an unchanged text is not written again. Survives reloads.
  std::map<std::u16string, ByteBuffer> longTextContent_;
};

// The key's value in the current section (U+001E turned into CR LF), or the default likewise.
// Returns false when the default was used.
bool ConfigGetText(const rg_DorvanePeiZhiLei& config, std::u16string& out,
                   const std::u16string& key, const std::u16string& defaultValue);
// Stores the value with every CR LF as U+001E. True.
bool ConfigSetText(rg_DorvanePeiZhiLei& config, const std::u16string& key,
                   const std::u16string& value);

// Decimal: leading blanks, an optional sign, digits up to the first other character; no digits
// give 0, values beyond 32 bits saturate. The default when the key is missing.
int ConfigGetInt(const rg_DorvanePeiZhiLei& config, const std::u16string& key, int defaultValue);
bool ConfigSetInt(rg_DorvanePeiZhiLei& config, const std::u16string& key, int value);

// Stored as "真" or "假"; only "真" reads as true. The default when the key is missing.
bool ConfigGetBool(const rg_DorvanePeiZhiLei& config, const std::u16string& key, bool defaultValue);
bool ConfigSetBool(rg_DorvanePeiZhiLei& config, const std::u16string& key, bool value);

// The path of the key's long-text file: the configuration file's folder, "/ini/", the file's
// title (left out for "软件配置"), "[", the current section, "]" and the key. Empty when no
// configuration file was loaded or the name is no valid file name.
std::u16string LongTextFilePath(const rg_DorvanePeiZhiLei& config, const std::u16string& key);

// The long text (UTF-16LE up to the first U+0000), or the default when its file does not exist.
// Returns false when the default was used.
bool LongTextGet(rg_DorvanePeiZhiLei& config, std::u16string& out, const std::u16string& key,
                 const std::u16string& defaultValue);

// Writes the long text unless it equals what was last read from or written to its file (an empty
// text is always written). True when unchanged or written completely; a failed write is retried
// by the next call.
[[nodiscard]] bool LongTextSet(rg_DorvanePeiZhiLei& config, const std::u16string& key,
                               const std::u16string& text);
