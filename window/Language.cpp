/*
 * Keeps no language variable: a translator held as a named child of the application is the state.
 * UseLanguage adds or deletes that child, and LanguageInForce reads Chinese from its presence and
 * English from its absence.
 */
#include "Language.h"

#include "WindowLog.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {

const QString ChineseCode = QStringLiteral("zh_CN");
const QString EnglishCode = QStringLiteral("en");
// The application owns the translator; this name finds it again.
const QString TranslatorName = QStringLiteral("OstrelTranslator");

// Null too while no application exists, so LanguageInForce then answers English.
QTranslator* InstalledTranslator() {
    QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr
               ? nullptr
               : application->findChild<QTranslator*>(TranslatorName, Qt::FindDirectChildrenOnly);
}

} // namespace

// The match is exact: "zh_cn" or "zh" gives nullopt.
std::optional<TLanguage> ParseLanguage(QStringView code) {
    if (code == ChineseCode) {
        return TLanguage::Chinese;
    }
    if (code == EnglishCode) {
        return TLanguage::English;
    }
    return std::nullopt;
}

QString LanguageCode(TLanguage language) {
    return language == TLanguage::English ? EnglishCode : ChineseCode;
}

bool UseLanguage(TLanguage language) {
    QTranslator* installed = InstalledTranslator();
    if (language == TLanguage::English) {
        // The translator takes itself out of the application as it goes.
        delete installed;
        return true;
    }
    // A second translator of the same name would outlive a single delete and keep Chinese in
    // force.
    if (installed != nullptr) {
        return true;
    }
    auto translator = new QTranslator(QCoreApplication::instance());
    translator->setObjectName(TranslatorName);
    if (!translator->load(QStringLiteral(":/i18n/ostrel_zh_CN.qm")) ||
        !QCoreApplication::installTranslator(translator)) {
        qCWarning(lcWindow) << "the Chinese translation cannot be loaded; the texts stay English";
        // Left as a named child, it would later be taken for Chinese in force.
        delete translator;
        return false;
    }
    return true;
}

TLanguage LanguageInForce() {
    return InstalledTranslator() == nullptr ? TLanguage::English : TLanguage::Chinese;
}
