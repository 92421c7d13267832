#include "foundation/config_items.h"

#include "foundation/encodings.h"
#include "foundation/file_helpers.h"
#include "foundation/text_utils.h"
#include "foundation/url_parts.h"

namespace {

const std::u16string kTrue = u"真";
const std::u16string kFalse = u"假";

std::u16string LongTextFileName(const rg_DorvanePeiZhiLei& config, const std::u16string& key) {
  std::u16string title = PathFileTitlePart(config.FilePath(), 1);
  if (title == u"软件配置") title.clear();
  return title + u"[" + config.currentSection + u"]" + key;
}

}  // namespace

bool ConfigGetText(const rg_DorvanePeiZhiLei& config, std::u16string& out,
                   const std::u16string& key, const std::u16string& defaultValue) {
  const auto* section = config.FindSection(config.currentSection);
  bool found = section && section->count(key);
  out = ReplaceInCopy(ConfigGetValue(config, config.currentSection, key, defaultValue),
                      RecordSeparatorText(), u"\r\n");
  return found;
}

bool ConfigSetText(rg_DorvanePeiZhiLei& config, const std::u16string& key,
                   const std::u16string& value) {
  ConfigSetValue(config, config.currentSection, key,
                 ReplaceInCopy(value, u"\r\n", RecordSeparatorText()));
  return true;
}

int ConfigGetInt(const rg_DorvanePeiZhiLei& config, const std::u16string& key, int defaultValue) {
  return DecimalTextToInt(
      ConfigGetValue(config, config.currentSection, key, DecimalText(defaultValue)));
}

bool ConfigSetInt(rg_DorvanePeiZhiLei& config, const std::u16string& key, int value) {
  ConfigSetValue(config, config.currentSection, key, DecimalText(value));
  return true;
}

bool ConfigGetBool(const rg_DorvanePeiZhiLei& config, const std::u16string& key,
                   bool defaultValue) {
  return ConfigGetValue(config, config.currentSection, key, defaultValue ? kTrue : kFalse) == kTrue;
}

bool ConfigSetBool(rg_DorvanePeiZhiLei& config, const std::u16string& key, bool value) {
  ConfigSetValue(config, config.currentSection, key, value ? kTrue : kFalse);
  return true;
}

std::u16string LongTextFilePath(const rg_DorvanePeiZhiLei& config, const std::u16string& key) {
  const std::u16string& file = config.FilePath();
  // Without a loaded file there is no folder to put long texts in (not the file system's root).
  if (file.empty()) return {};
  std::u16string name = LongTextFileName(config, key);
  // A name that would reach into another folder is no valid file name.
  if (name.find_first_of(std::u16string(u"/\0", 2)) != std::u16string::npos) return {};
  std::u16string folder =
      file.find(u'/') == std::u16string::npos ? u"ini/" : PathDirectoryPart(file, 1) + u"/ini/";
  return folder + name;
}

bool LongTextGet(rg_DorvanePeiZhiLei& config, std::u16string& out, const std::u16string& key,
                 const std::u16string& defaultValue) {
  const std::u16string path = LongTextFilePath(config, key);
  if (path.empty()) {
    out = defaultValue;
    return false;
  }
  const std::u16string name = LongTextFileName(config, key);
  const bool exists = PathExists(path);
  ByteBuffer bytes = exists ? FileReadAll(path) : ByteBuffer{};
  if (bytes.empty() && !defaultValue.empty() && !exists) {
    config.longTextContent_[name] = TextToUtf16LeBytes(defaultValue);
    out = defaultValue;
    return false;
  }
  out = Utf16BytesToText(bytes);
  config.longTextContent_[name] = std::move(bytes);
  return true;
}

bool LongTextSet(rg_DorvanePeiZhiLei& config, const std::u16string& key,
                 const std::u16string& text) {
  const std::u16string path = LongTextFilePath(config, key);
  if (path.empty()) return false;
  const std::u16string name = LongTextFileName(config, key);
  ByteBuffer bytes = TextToUtf16LeBytes(text);
  // Compared with the content itself, not a short hash: an edit that happened to hash like
  // the old text would otherwise never be saved. An empty text is always written.
  auto it = config.longTextContent_.find(name);
  if (!bytes.empty() && it != config.longTextContent_.end() && it->second == bytes) return true;
  // Recorded only after a complete write, so a failed save is tried again next time.
  if (SaveSettingsFile(path, bytes) != 1) return false;
  config.longTextContent_[name] = std::move(bytes);
  return true;
}
