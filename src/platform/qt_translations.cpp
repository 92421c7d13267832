/*
 * Installs Qt's Chinese translation files and the Chinese (China) default locale, and removes both
 * on destruction.
 */
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QtChineseTexts::QtChineseTexts() {
  if (!QCoreApplication::instance()) return;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // The application is the parent, so the translator is deleted by hand on failure.
  auto* translator = new QTranslator(QCoreApplication::instance());
  // "qt_zh_CN" gathers the modules' files (qtbase and the others that are installed).
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), u"qt"_qs, u"_"_qs,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return;
  }
  translator_ = translator;
}

QtChineseTexts::~QtChineseTexts() {
  // previousLocale_ was default-constructed before the constructor body ran, so it holds the
  // default locale from before the change.
  QLocale::setDefault(previousLocale_);
  if (!translator_) return;
  if (QCoreApplication::instance()) QCoreApplication::removeTranslator(translator_);
  delete translator_;
}
