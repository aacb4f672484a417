// The language of Ostrel's texts. The texts in the code are English; the
// Simplified Chinese ones are their translation, built into the program as
// the resource :/i18n/ostrel_zh_CN.qm. Chinese is the default whatever the
// system's locale. Number separators and dates follow the system's locale in
// both languages.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

enum class TLanguage { Chinese, English };

// The codes of the command line and the settings: "zh_CN" and "en".
std::optional<TLanguage> ParseLanguage(QStringView code);
QString LanguageCode(TLanguage language);

// Puts the language in force for the whole application (a QCoreApplication
// must exist). A change posts QEvent::LanguageChange to every window, which
// hands it on to each of its widgets. False, with English in force, when the
// Chinese translation cannot be loaded.
bool UseLanguage(TLanguage language);
TLanguage LanguageInForce();
