// An offscreen application object shared by every Qt test of one test program.
#pragma once

class QApplication;

// Creates the QApplication on first use (QT_QPA_PLATFORM=offscreen unless already set), on the
// calling thread, which becomes the UI thread. Safe to call from every test.
QApplication* EnsureQtApp();
