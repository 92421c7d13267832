// The one DPI factor by which every design size is multiplied: max(1, logical DPI / 96) of the
// primary screen, fixed at its first use once the application object exists. Qt's own scaling is
// switched off so that one design pixel times the factor is one device pixel.
#pragma once

// Call before the application object is built (sets QT_ENABLE_HIGHDPI_SCALING=0).
void PrepareHighDpiEnvironment();

double DpiScaleFactor();
// The primary screen's vertical logical DPI (96 without a screen); fonts are sized by it.
int ScreenLogicalDpiY();

// Tests only: fixes the factor (0 returns to the measured one).
void SetDpiScaleFactorForTesting(double factor);
