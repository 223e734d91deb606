/*
 * Installs Qt's qtbase_ja catalogue from Qt's translation folder; the application object owns the
 * translator, which is deleted if loading fails.
 */
#include "translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void installJapaneseQtTexts()
{
    auto* texts = new QTranslator(QCoreApplication::instance());
    if (texts->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(texts);
    else
        delete texts;
}
