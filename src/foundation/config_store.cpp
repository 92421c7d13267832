#include "foundation/config_store.h"

#include <utility>

#include "foundation/digests.h"
#include "foundation/encodings.h"
#include "foundation/file_helpers.h"
#include "foundation/text_classes.h"
#include "platform/core/runtime.h"

namespace {

rg_DorvaneNeiCunPeiZhiJiLei* globalConfig = nullptr;

bool Contains(const std::u16string& text, const std::u16string& part) {
  return text.find(part) != std::u16string::npos;
}

}  // namespace

const rg_DorvaneNeiCunPeiZhiJiLei::Section* rg_DorvaneNeiCunPeiZhiJiLei::FindSection(
    const std::u16string& name) const {
  auto it = sectionIndex_.find(name);
  if (it == sectionIndex_.end()) return nullptr;
  return &sections_[it->second];
}

rg_DorvaneNeiCunPeiZhiJiLei::Section& rg_DorvaneNeiCunPeiZhiJiLei::SectionForWrite(
    const std::u16string& name) {
  auto it = sectionIndex_.find(name);
  if (it != sectionIndex_.end()) return sections_[it->second];
  sections_.emplace_back();
  sectionIndex_.emplace(name, static_cast<int>(sections_.size() - 1));
  return sections_.back();
}

bool LoadConfigFile(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& path, int convert) {
  config.sections_.clear();
  config.sectionIndex_.clear();
  config.filePath_ = path;
  ByteBuffer bytes;
  if (!path.empty()) bytes = FileReadAll(path);
  const bool hadMark = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool hadBytes = !bytes.empty();
  if (convert == 1 && !bytes.empty()) {
    int bomLength = 0;
    std::u16string encoding = DetectTextEncoding(bytes, false, &bomLength, u"");
    // The detector names only encodings that have a converter; should one still fail, the bytes
    // stay as read and are parsed as they are.
    (void)ConvertTextViaAdodbStream(bytes, encoding, std::u16string(u"UTF-16"), bomLength, u"");
  }
  size_t skip = 0;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) skip = 2;
  ParseConfigText(config, Utf16BytesToText(bytes.data() + skip, bytes.size() - skip));
  // The digest covers every byte after the mark, so a file cut short by U+0000 (or in any other
  // non-canonical form) differs from its saved text and is rewritten by the next save.
  config.digest_ =
      Sha1HexText(ByteBuffer(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end()));
  // A file without the mark would hash like its canonical text; it is rewritten, with the mark,
  // by the first save.
  if (hadBytes && !hadMark) config.digest_.clear();
  return true;
}

bool SaveConfigFile(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& path) {
  std::u16string text;
  ConfigToText(config, text);
  ByteBuffer content = TextToUtf16LeBytes(text);
  std::u16string digest = Sha1HexText(content);
  if (digest == config.digest_) return true;
  const std::u16string& target = path.empty() ? config.filePath_ : path;
  if (target.empty()) return false;
  ByteBuffer bytes{0xFF, 0xFE};
  bytes.insert(bytes.end(), content.begin(), content.end());
  // The digest is recorded only once the file is whole on disk, so a failed save is tried
  // again by the next one; the write goes through a temporary file, so a failed one leaves
  // the previous settings intact.
  if (SaveSettingsFile(target, bytes) != 1) return false;
  config.digest_ = std::move(digest);
  return true;
}

void ConfigToText(rg_DorvaneNeiCunPeiZhiJiLei& config, std::u16string& out) {
  out.clear();
  // The list is taken before the first dispatch: a section created by a handler meanwhile is not
  // part of this text.
  std::vector<std::pair<std::u16string, int>> order(config.sectionIndex_.begin(),
                                                    config.sectionIndex_.end());
  for (const auto& [name, position] : order) {
    PumpMessages();
    if (position < 0 || position >= static_cast<int>(config.sections_.size())) continue;
    const auto& section = config.sections_[position];
    if (section.empty()) continue;
    out += u'[';
    out += name;
    out += u"]\r\n";
    for (const auto& [key, value] : section) {
      out += key;
      out += u'=';
      out += value;
      out += u"\r\n";
    }
  }
}

void ParseConfigText(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& text) {
  rg_DorvaneDouRuYiHangLei reader;
  reader.content = text;
  LineReaderBegin(reader, u"");
  rg_DorvaneNeiCunPeiZhiJiLei::Section* current = nullptr;
  std::u16string line;
  while (reader.position <= reader.lastIndex) {
    LineReaderReadLine(reader, line);
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
      current = &config.SectionForWrite(line.substr(1, line.size() - 2));
      continue;
    }
    if (!current) continue;
    size_t equals = line.find(u'=');
    if (equals == std::u16string::npos) continue;
    (*current)[line.substr(0, equals)] = line.substr(equals + 1);
  }
}

void ConfigSetValue(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& section,
                    const std::u16string& key, const std::u16string& value) {
  config.SectionForWrite(section)[key] = value;
}

std::u16string ConfigGetValue(const rg_DorvaneNeiCunPeiZhiJiLei& config,
                              const std::u16string& section, const std::u16string& key,
                              const std::u16string& defaultValue) {
  const auto* table = config.FindSection(section);
  if (!table) return defaultValue;
  auto it = table->find(key);
  return it == table->end() ? defaultValue : it->second;
}

rg_DorvaneNeiCunPeiZhiJiLei* GlobalConfigObject() { return globalConfig; }

void SetGlobalConfigObject(rg_DorvaneNeiCunPeiZhiJiLei* config) { globalConfig = config; }

int GlobalConfigListKeys(std::vector<std::u16string>& out, const std::u16string& keyMustContain,
                         const std::u16string& keyMustNotContain,
                         const std::u16string& exactSection,
                         const std::u16string& sectionMustContain,
                         const std::u16string& sectionMustNotContain) {
  if (!globalConfig) {
    out.clear();
    return 0;
  }
  return GlobalConfigListKeys(*globalConfig, out, keyMustContain, keyMustNotContain, exactSection,
                              sectionMustContain, sectionMustNotContain);
}

int GlobalConfigListKeys(const rg_DorvaneNeiCunPeiZhiJiLei& config,
                         std::vector<std::u16string>& out, const std::u16string& keyMustContain,
                         const std::u16string& keyMustNotContain,
                         const std::u16string& exactSection,
                         const std::u16string& sectionMustContain,
                         const std::u16string& sectionMustNotContain) {
  out.clear();
  for (const auto& [name, position] : config.sectionIndex_) {
    if (!exactSection.empty() && name != exactSection) continue;
    if (!sectionMustContain.empty() && !Contains(name, sectionMustContain)) continue;
    if (!sectionMustNotContain.empty() && Contains(name, sectionMustNotContain)) continue;
    for (const auto& entry : config.sections_[position]) {
      const std::u16string& key = entry.first;
      if (!keyMustContain.empty() && !Contains(key, keyMustContain)) continue;
      if (!keyMustNotContain.empty() && Contains(key, keyMustNotContain)) continue;
      out.push_back(key);
    }
  }
  return static_cast<int>(out.size());
}

int GlobalConfigDelete(const std::u16string& section, const std::u16string& key) {
  if (!globalConfig) return 1;
  return GlobalConfigDelete(*globalConfig, section, key);
}

int GlobalConfigDelete(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& section,
                       const std::u16string& key) {
  auto it = config.sectionIndex_.find(section);
  if (it == config.sectionIndex_.end()) return 1;
  auto& table = config.sections_[it->second];
  if (key.empty()) {
    // The slot stays (positions never move); a later set of the name makes a new section.
    table.clear();
    config.sectionIndex_.erase(it);
    return 0;
  }
  return table.erase(key) ? 0 : 2;
}
