// Finding HTML elements in a page by the system's query syntax ("img,src", "a,href",
// "meta,http-equiv=refresh", "div|span", "<div class=box>"), reading them out, reading attribute
// values and removing elements from a page.
//
// The parser is a text scanner, not an HTML parser: it builds no tree, decodes no entities, knows
// no void elements and treats comments and scripts like any other text. Matching ignores the case
// of ASCII letters. A query is split at "|" into alternatives; an alternative is either a start
// tag template (it holds a "<") or a tag name followed by ","-separated conditions name,
// name=value or =value. An element matches when its tag name fits and, if there are conditions,
// at least one condition is met by one of its attributes (a value condition matches one
// blank-separated word of the attribute's value). An empty tag name matches every start tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Position record. For a found element the parser fills startOffset (the byte offset of its "<"
// in the page's UTF-16LE form), endOffset (the byte offset just past its end) and nestingCount
// (same-name start tags met while its end was sought). The rectangle is for other users; with
// followFlag set, an owner that sets width or height also moves right or bottom.
class rg_DorvaneWeiZhiLei {
 public:
  int32_t followFlag = 1;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t spare = 0;
  int32_t nestingCount = 0;
  int32_t startOffset = 0;
  int32_t endOffset = 0;

  bool operator==(const rg_DorvaneWeiZhiLei&) const = default;
};

// Name/value pair: an attribute, or an attribute condition of a query. Both parts are stored with
// blanks (codes below 33 and U+3000) removed at both ends; letter case is kept.
class rg_DorvaneJianZhiLei {
 public:
  rg_DorvaneJianZhiLei() = default;
  rg_DorvaneJianZhiLei(std::u16string_view name, std::u16string_view value);

  std::u16string name;
  std::u16string value;

  bool operator==(const rg_DorvaneJianZhiLei&) const = default;
};

// Page parser. Belongs to one thread at a time; its searches pump that thread's messages, and a
// handler that runs meanwhile must not use the same parser.
class rg_DorvaneWangYeJieXiLei {
 public:
  // Runs every alternative of the query over the page and keeps the results in page order (an
  // element matched by two alternatives is listed twice). Returns the number of elements.
  int FindElements(std::u16string_view page, std::u16string_view query);

  // One alternative (not split at "|"). index -1 collects: the list is cleared first unless
  // append is set, every match is appended, and the list's count comes back as decimal text.
  // index >= 0 returns the text of that match (0-based, in page order), or an empty text; the
  // list and the stored page stay as they were.
  std::u16string FindElementsOne(std::u16string_view page, std::u16string_view alternative,
                                 int index, bool append);

  // The text of found element `index` of the last collecting search, in the page's own case;
  // empty when the index is out of range.
  std::u16string ElementAt(int index) const;

  // Removes from the page every element that the query finds, except those whose start tag holds
  // a keyword of keepList ("|"-separated, case-insensitive). Alternatives are applied in turn;
  // within one, each element is cut where it stands, the longest first, so an element takes those
  // inside it along; one that a longer one has already cut into stays as what is left of it.
  void RemoveElements(std::u16string& page, std::u16string_view query,
                      std::u16string_view keepList);

  int ElementCount() const { return static_cast<int>(elements_.size()); }
  const std::vector<rg_DorvaneWeiZhiLei>& Elements() const { return elements_; }
  // The text returned by the last successful single-element search.
  const std::u16string& LastElementText() const { return lastElementText_; }

  bool operator==(const rg_DorvaneWangYeJieXiLei&) const = default;

 private:
  std::u16string_view ElementView(int index) const;

  std::vector<rg_DorvaneWeiZhiLei> elements_;
  std::u16string page_;  // the page of the last collecting search
  std::u16string lastElementText_;
};

// Reads the name=value attributes of a text (a start tag, or any text: reading goes on past ">")
// into pairs, lower-cased and split into words by AddAttributePairs. With a wanted name it stops
// at the first attribute of that name (ASCII case ignored), puts the character indexes of its
// first name character and of its last character (the closing quotation mark of a quoted value)
// into position.startOffset and position.endOffset, and returns its value as written (line breaks
// read as blanks); otherwise it returns an empty text.
std::u16string ReadTagAttributes(std::u16string_view text, std::vector<rg_DorvaneJianZhiLei>& pairs,
                                 std::u16string_view wantedName, rg_DorvaneWeiZhiLei& position);

// Appends one pair (name, word) per blank-separated word of the value, both lower-cased; a value
// without words gives one pair with an empty value, unless the name is empty too.
void AddAttributePairs(std::u16string_view name, std::u16string_view value,
                       std::vector<rg_DorvaneJianZhiLei>& pairs);

// The tag name of a start tag text: from after its "<" to the first blank (or ">"), with every
// "/" removed; its case is kept. "<div class=x>" gives div, "</div>" div, "<br/>" br.
std::u16string TagName(std::u16string_view text);
void TagNameInPlace(std::u16string& text);

// Without newValue: the value of the attribute `name` in the element text, blanks removed at both
// ends, quotation marks not included; empty when absent. With newValue: a copy of the element text
// in which that attribute has the value (written as name="value"), inserted after the tag name
// when it was absent. Needs no parser; safe on any thread.
std::u16string AttributeValue(std::u16string_view elementText, std::u16string_view name,
                              const std::optional<std::u16string>& newValue = std::nullopt);
