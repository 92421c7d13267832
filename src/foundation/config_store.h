// The configuration set: named sections of key/value texts, kept in memory and read from and
// written to one ini-style file (UTF-16LE with FF FE; sections and keys in ordinal order; CR LF).
// Used on the UI thread only; no lock.
#pragma once

#include <map>
#include <string>
#include <vector>

// The in-memory configuration: sections of key/value texts.
class rg_DorvaneNeiCunPeiZhiJiLei {
 public:
  // Keys and section names order by UTF-16 code units (so "B" sorts before "a" and a name
  // before the longer names it begins).
  using Section = std::map<std::u16string, std::u16string>;

  rg_DorvaneNeiCunPeiZhiJiLei() = default;
  rg_DorvaneNeiCunPeiZhiJiLei(const rg_DorvaneNeiCunPeiZhiJiLei&) = default;
  rg_DorvaneNeiCunPeiZhiJiLei& operator=(const rg_DorvaneNeiCunPeiZhiJiLei&) = default;
  virtual ~rg_DorvaneNeiCunPeiZhiJiLei() = default;

  // Two configuration objects are equal only when they are the same object.
  bool operator==(const rg_DorvaneNeiCunPeiZhiJiLei& other) const { return this == &other; }

  // SHA-1 (lower-case hex) of the content last loaded or last written by a save.
  const std::u16string& Digest() const { return digest_; }
  // The path given to the last load: the default target of a save and the place of long texts.
  const std::u16string& FilePath() const { return filePath_; }
  // The section's table, or nullptr when the name is not indexed.
  const Section* FindSection(const std::u16string& name) const;

  friend bool LoadConfigFile(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& path,
                             int convert);
  friend bool SaveConfigFile(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& path);
  friend void ConfigToText(rg_DorvaneNeiCunPeiZhiJiLei& config, std::u16string& out);
  friend void ParseConfigText(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& text);
  friend void ConfigSetValue(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& section,
                             const std::u16string& key, const std::u16string& value);
  friend int GlobalConfigListKeys(const rg_DorvaneNeiCunPeiZhiJiLei& config,
                                  std::vector<std::u16string>& out,
                                  const std::u16string& keyMustContain,
                                  const std::u16string& keyMustNotContain,
                                  const std::u16string& exactSection,
                                  const std::u16string& sectionMustContain,
                                  const std::u16string& sectionMustNotContain);
  friend int GlobalConfigDelete(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& section,
                                const std::u16string& key);

 private:
  Section& SectionForWrite(const std::u16string& name);

  std::u16string digest_;
  std::u16string filePath_;
  // Positions, once given, never change: a removed section keeps its (emptied) slot.
  std::vector<Section> sections_;
  std::map<std::u16string, int> sectionIndex_;
};

// Clears the configuration, remembers the path and reads the file (convert 1: detect the
// encoding and convert; otherwise UTF-16LE). A missing or unreadable file gives an empty
// configuration. Always true.
bool LoadConfigFile(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& path, int convert);

// Writes the file (empty path: the loaded one) when the content's digest differs from the last
// one loaded or written. True when unchanged or written completely; false when there is no path
// or the write failed, and then the next save tries again.
[[nodiscard]] bool SaveConfigFile(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& path);

// The file text (without byte-order mark). Dispatches waiting messages before each section.
void ConfigToText(rg_DorvaneNeiCunPeiZhiJiLei& config, std::u16string& out);

// Adds the sections and keys of a configuration text (merging into what is there).
void ParseConfigText(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& text);

// Sets a key (insert or replace); the section is created when missing.
void ConfigSetValue(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& section,
                    const std::u16string& key, const std::u16string& value);

// A copy of the value, or of the default when the section or the key is missing.
std::u16string ConfigGetValue(const rg_DorvaneNeiCunPeiZhiJiLei& config,
                              const std::u16string& section, const std::u16string& key,
                              const std::u16string& defaultValue);

// The one configuration object of the program, on which the GlobalConfig functions work; set by
// the global objects at start-up (nullptr until then).
rg_DorvaneNeiCunPeiZhiJiLei* GlobalConfigObject();
void SetGlobalConfigObject(rg_DorvaneNeiCunPeiZhiJiLei* config);

// Lists keys, sections in name order and keys in key order, filtered by case-sensitive
// containment (an empty condition is no condition); returns the number listed.
int GlobalConfigListKeys(std::vector<std::u16string>& out, const std::u16string& keyMustContain,
                         const std::u16string& keyMustNotContain,
                         const std::u16string& exactSection,
                         const std::u16string& sectionMustContain,
                         const std::u16string& sectionMustNotContain);
int GlobalConfigListKeys(const rg_DorvaneNeiCunPeiZhiJiLei& config,
                         std::vector<std::u16string>& out, const std::u16string& keyMustContain,
                         const std::u16string& keyMustNotContain,
                         const std::u16string& exactSection,
                         const std::u16string& sectionMustContain,
                         const std::u16string& sectionMustNotContain);

// Removes a key, or with an empty key the whole section. 0 done, 1 no such section, 2 no such key.
int GlobalConfigDelete(const std::u16string& section, const std::u16string& key);
int GlobalConfigDelete(rg_DorvaneNeiCunPeiZhiJiLei& config, const std::u16string& section,
                       const std::u16string& key);
