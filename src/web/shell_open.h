// Opening an address, a file, a folder or a program with the desktop, telling the user and leaving
// the target on the clipboard when that fails.
#pragma once

#include <string>

// target: an address ("://" in it; only http and https are opened, in the default browser) or a
// local file, folder or program. An address on the search host in its "www." form is rewritten to
// the short host, in the caller's text. parameters: arguments for a program (split like a command
// line, never run through a shell). The third argument is not read. quiet: no message and no
// clipboard on failure. Returns 1 when the target was handed over, 0 when opening failed.
int OpenWithShell(std::u16string& target, const std::u16string& parameters, int unused, int quiet);

// The search host whose "www." form OpenWithShell rewrites to the short form ("www." + host ->
// host). An empty host switches the rewrite off.
void SetShellSearchHost(const std::u16string& host);
std::u16string ShellSearchHost();
