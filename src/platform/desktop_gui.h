// The window side's desktop services: message boxes, the clipboard, the cursor, the tracked key
// state and opening with the desktop, installed into the platform core's desktop interface.
#pragma once

// Installs them (idempotent, any thread). The window layer calls it when it starts.
void InstallDesktopServices();
