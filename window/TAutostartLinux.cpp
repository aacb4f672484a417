/*
 * Switches the start at login on and off by writing or removing one desktop entry. SetEnabled
 * takes the text from EntryText and puts the file in place in one step; IsEnabled opens the same
 * path and looks for the two keys that can turn an entry off. The object holds only the program
 * and the folder, so the file itself is the state.
 */
#include "TAutostart.h"

#include "OstrelBuildFacts.h"
#include "WindowLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <utility>

namespace {

QString EntryPath(const QString& folder) {
    return QDir(folder).filePath(QString::fromUtf8(OstrelApplicationId) +
                                 QStringLiteral(".desktop"));
}

// One argument of Exec as the Desktop Entry rules want it: quoted when it
// holds a reserved character, with ", `, $ and \ escaped inside the quotes;
// "%" doubled, as it would start a field code.
QString ExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument has to be quoted, or it would vanish from the command line.
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        // Settled for the whole argument before anything is escaped, since characters ahead of the
        // first reserved one end up inside the quotes too.
        quote = quote || reserved.contains(c);
    }
    QString text;
    for (const QChar c : argument) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                      c == QLatin1Char('\\'))) {
            text += QLatin1Char('\\');
        }
        text += c;
        // Done with or without quotes: /opt/100%/x becomes /opt/100%%/x.
        if (c == QLatin1Char('%')) {
            text += QLatin1Char('%');
        }
    }
    return quote ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

// A value of a string key: backslashes and line breaks escaped.
QString StringValue(const QString& value) {
    QString text;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\')) {
            text += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\n')) {
            text += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\t')) {
            text += QStringLiteral("\\t");
        } else if (c == QLatin1Char('\r')) {
            text += QStringLiteral("\\r");
        } else {
            text += c;
        }
    }
    return text;
}

// The program passes through two layers of escaping, ExecArgument first and StringValue second,
// because a reader undoes them in the reverse order. For /opt/a$b the argument is "/opt/a\$b" in
// quotes, and the file holds "/opt/a\\$b".
QByteArray EntryText(const QString& program) {
    const QStringList lines{
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=Ostrel"),
        QStringLiteral("Comment=Network traffic meter, started with the session"),
        QStringLiteral("Exec=") +
            StringValue(ExecArgument(program) + QStringLiteral(" --minimized")),
        QStringLiteral("Icon=") + QString::fromUtf8(OstrelApplicationId),
        QStringLiteral("Terminal=false"),
        QStringLiteral("X-GNOME-Autostart-enabled=true"),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The value of `key` in the [Desktop Entry] group, trimmed; empty if absent.
QString EntryValue(const QByteArray& contents, const QString& key) {
    bool inEntry = false;
    for (const QString& raw : QString::fromUtf8(contents).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Each group header decides anew, so the same key in another group, such as a desktop
        // action, is passed over.
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line without "=" gives -1 and one with an empty key gives 0; both are skipped. A
        // comment such as "#Hidden=true" has the key "#Hidden" and does not match. The first match
        // wins.
        if (inEntry && equals > 0 && line.left(equals).trimmed() == key) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return {};
}

} // namespace

TAutostart::TAutostart() : TAutostart(QCoreApplication::applicationFilePath(), DefaultLocation()) {}

TAutostart::TAutostart(QString program, QString location)
    : program_(std::move(program)), location_(std::move(location)) {}

QString TAutostart::DefaultLocation() {
    // XDG_CONFIG_HOME, else ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

bool TAutostart::IsEnabled() const {
    QFile entry(EntryPath(location_));
    if (!entry.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Bounds the memory a very large file can take; a key further in counts as absent.
    const QByteArray contents = entry.read(64 * 1024);
    // An absent key reads as empty, which equals neither word, so an entry with neither key is on.
    // The program named in Exec is not compared.
    return EntryValue(contents, QStringLiteral("Hidden")) != QLatin1String("true") &&
           EntryValue(contents, QStringLiteral("X-GNOME-Autostart-enabled")) !=
               QLatin1String("false");
}

bool TAutostart::SetEnabled(bool enabled) {
    const QString path = EntryPath(location_);
    if (!enabled) {
        // An entry that is not there is already off, which counts as success.
        if (QFile::exists(path) && !QFile::remove(path)) {
            qCWarning(lcDesktop).noquote()
                << path << "cannot be removed; Ostrel still starts at login";
            return false;
        }
        return true;
    }
    // mkpath also succeeds when the folder exists.
    if (!QDir().mkpath(location_)) {
        qCWarning(lcDesktop).noquote()
            << "the folder" << location_ << "cannot be made; Ostrel does not start at login";
        return false;
    }
    // QSaveFile writes to a temporary file and renames it on commit. The chain stops at the first
    // failure, and without commit an earlier entry stays as it was. Permissions are set before the
    // text is written, so the entry never appears with wider ones.
    QSaveFile entry(path);
    const bool written = entry.open(QIODevice::WriteOnly) &&
                         entry.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         entry.write(EntryText(program_)) >= 0 && entry.commit();
    if (!written) {
        qCWarning(lcDesktop).noquote()
            << path << "cannot be written; Ostrel does not start at login:" << entry.errorString();
    }
    return written;
}
