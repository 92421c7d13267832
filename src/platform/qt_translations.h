// Qt's own texts (standard buttons of message boxes, edit boxes' context menus, file dialogs) in
// Chinese, so that they read as the rest of the interface whatever the system's language.
#pragma once

#include <QLocale>

class QTranslator;

class QtChineseTexts {
 public:
  // Loads Qt's Chinese translations (Debian package qt6-translations-l10n) into the application
  // and makes Chinese (China) the default locale, by which Qt's dialogs write sizes, dates and
  // file types. Without the files loaded() is false (the locale is set all the same); without an
  // application object nothing changes.
  QtChineseTexts();
  // Takes them out again and gives back the locale.
  ~QtChineseTexts();
  QtChineseTexts(const QtChineseTexts&) = delete;
  QtChineseTexts& operator=(const QtChineseTexts&) = delete;

  bool loaded() const { return translator_ != nullptr; }

 private:
  QTranslator* translator_ = nullptr;
  QLocale previousLocale_;
};

// Qt's own windows (message boxes, file dialogs) in the interface's font: the application font
// becomes the default font of the owner-drawn controls. Needs the application object.
void SetInterfaceApplicationFont();
