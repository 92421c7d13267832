// Cutting hosts, folders, file names, titles and extensions out of addresses and file paths.
// The path functions take a slash flag: non-zero splits at "/" (addresses), zero at "\".
// Every search is plain and case-sensitive; nothing fails: an empty text means nothing to cut.
#pragma once

#include <string>
#include <string_view>

// The text after the first "//" (or from the start) up to the next "/"; port, user name and a
// query without "/" stay in it. With withScheme set and "://" in the address, the address up to
// and including its first "://" is put in front.
std::u16string UrlHostPart(std::u16string_view address, int withScheme);

// The text before the last separator; empty when there is none.
std::u16string PathDirectoryPart(std::u16string_view path, int slash);

// The text after the last separator; the whole path when there is none.
std::u16string PathFileNamePart(std::u16string_view path, int slash);

// The file name part without its last "." and what follows; the name itself when it has no ".".
std::u16string PathFileTitlePart(std::u16string_view path, int slash);

// What follows the last "." of the file name part; empty when it has no ".".
std::u16string PathExtensionPart(std::u16string_view path, int slash);

// The text closed with "/" ("/" for an empty text); a text already ending in "/" is copied.
std::u16string EnsureTrailingSlash(std::u16string_view text);
