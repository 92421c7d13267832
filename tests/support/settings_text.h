// Reading back what the configuration store wrote: its files' text and one section's items.
#pragma once

#include <map>
#include <string>

// A text file the store wrote (UTF-16LE, with or without its byte-order mark).
inline std::u16string Utf16FileText(const std::string& bytes) {
  std::u16string text;
  const size_t start = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
  for (size_t i = start; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}

// Key -> value of one section of a settings file's text.
inline std::map<std::u16string, std::u16string> SectionItems(const std::u16string& text,
                                                             const std::u16string& section) {
  std::map<std::u16string, std::u16string> items;
  bool inside = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (!line.empty() && line.front() == u'[') {
      inside = line == u"[" + section + u"]";
      continue;
    }
    const size_t equals = line.find(u'=');
    if (inside && equals != std::u16string::npos)
      items[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return items;
}
