// Key and mouse-button state tracked from the events the application sees (private to the
// platform): Qt offers no query of an arbitrary key's state.
#pragma once

#ifndef PC_PLATFORM_INTERNAL
#error "platform/input_state_p.h is private to the platform library and its tests"
#endif

// Installs the tracking on the application object once (UI thread).
void EnsureInputTracking();
// Any thread.
bool TrackedKeyDown(int virtualKey);
// Windows virtual-key code of a Qt key (0 when it has none).
int VirtualKeyFromQtKey(int qtKey);
