// Qt's own texts (standard buttons of message boxes, edit boxes' context menus, file dialogs) in
// Chinese, so that they read as the rest of the interface whatever the system's language.
#pragma once

class QTranslator;

class QtChineseTexts {
 public:
  // Loads Qt's Chinese translations (Debian package qt6-translations-l10n) into the application.
  // Without an application object or the files, nothing changes and loaded() is false.
  QtChineseTexts();
  // Takes them out again.
  ~QtChineseTexts();
  QtChineseTexts(const QtChineseTexts&) = delete;
  QtChineseTexts& operator=(const QtChineseTexts&) = delete;

  bool loaded() const { return translator_ != nullptr; }

 private:
  QTranslator* translator_ = nullptr;
};
