// The application object shared by every Qt test of one test program.
#pragma once

#include <functional>

class QCoreApplication;

// Creates the application object on first use, on the calling thread, which becomes the UI thread.
// Test programs of the window layer get a QApplication (offscreen unless QT_QPA_PLATFORM is set)
// with the desktop services installed; the others get a QCoreApplication and load no GUI library.
// Safe to call from every test.
QCoreApplication* EnsureQtApp();

// Used by the GUI part of the test support to make the object a QApplication.
void SetQtAppFactory(std::function<QCoreApplication*(int& argc, char** argv)> factory);
