// The thread and message-loop services the system asks of the platform.
#pragma once

// Dispatches the UI thread's pending events. On any other thread, or when no application object
// exists, it does nothing: every "dispatch waiting messages" step of the system calls this.
void PumpMessages();

// PumpMessages unless the UI thread's messages were dispatched less than intervalMs ago. Waits
// that look at their condition every millisecond call this, so the window stays alive without
// being redrawn at every look.
void PumpMessagesIfDue(int intervalMs);

// Milliseconds until PumpMessagesIfDue(intervalMs) would dispatch again: 0 when it is due now,
// intervalMs off the UI thread (where nothing is dispatched). A wait that pumps may sleep this long
// when nothing else can end it sooner.
int MillisecondsUntilPumpDue(int intervalMs);

// The interval of those waits: one frame of a 60 Hz screen, within which the window answers and
// redraws.
inline constexpr int kWaitPumpIntervalMs = 16;

// True on the thread that runs the application object's event loop (false without one).
bool IsUiThread();

// The C library's per-thread generator with a 15-bit range (0..32767), as the system's formulas
// such as (r1 << 16) | r2 expect. Every thread starts from seed 1 until it seeds its own.
int Rand15();
void SeedRand15(unsigned seed);
// True once the calling thread has seeded its generator. The seed-once-per-process steps seed only
// threads that have not seeded themselves, so workers seeded apart keep drawing apart.
bool ThreadRandomSeeded();
// A process-wide flag: once any thread has seeded, the platform's random function seeds no more.
bool RandomSeededOnce();
void MarkRandomSeeded();

// The platform's random-range operation: a uniform draw in [low, high] (either order) from the
// calling thread's generator. It seeds that generator from the tick count once per process, behind
// a flag of its own.
int RandomInRange(int low, int high);
