// The one DPI factor by which every design size is multiplied: max(1, logical DPI / 96) of the
// primary screen, fixed at its first use once the application object exists. Qt's own scaling is
// switched off so that one design pixel times the factor is one device pixel.
#pragma once

// Call before the application object is built (sets QT_ENABLE_HIGHDPI_SCALING=0). A factor asked
// for through QT_SCALE_FACTOR is taken over as ours (the variable is removed): Qt would paint every
// window at factor 1 and enlarge the result, ours paints at the device's pixels.
void PrepareHighDpiEnvironment();

double DpiScaleFactor();
// The factor chosen by the screen's DPI (and a taken-over QT_SCALE_FACTOR), before any limit.
double ChosenDpiScaleFactor();
// The DPI by which fonts are sized: the primary screen's vertical logical DPI (96 without a
// screen), times a taken-over QT_SCALE_FACTOR, lowered in step with a limited factor.
int ScreenLogicalDpiY();

// Lays everything out at no more than largest (never below 1) when the chosen factor would make
// the design larger than the screen; fonts follow. 0 removes the limit. Set before any window is
// made: sizes already taken keep the factor of their time.
void LimitDpiScaleFactor(double largest);

// Tests only: fixes the factor (0 returns to the measured one).
void SetDpiScaleFactorForTesting(double factor);
