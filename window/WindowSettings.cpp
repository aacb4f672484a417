/*
 * Reads the settings from an INI file into TWindowSettings and writes them back, and answers from
 * them which interfaces are hidden. Loading checks the raw bytes, lets QSettings parse a temporary
 * copy, then takes the keys through TReader, which turns away values of the wrong form so that
 * defaults stand. Saving goes to the real path and can first move the old file out of the way. A
 * separate test tells whether a window position can still be reached on the present screens.
 */
#include "WindowSettings.h"

#include "WindowLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <map>

namespace {

// These names are the file's format, shared by loading and saving. Renaming one leaves a value
// saved under the old name unread.
const QString StayOnTopKey = QStringLiteral("window/stayOnTop");
const QString LanguageKey = QStringLiteral("window/language");
const QString LeftKey = QStringLiteral("window/left");
const QString TopKey = QStringLiteral("window/top");
const QString SelectedKey = QStringLiteral("interfaces/selected");
const QString HiddenKey = QStringLiteral("interfaces/hidden");
const QString HideVirtualKey = QStringLiteral("interfaces/hideVirtual");
const QString ShownVirtualKey = QStringLiteral("interfaces/shownVirtual");
const QString HistorySpanKey = QStringLiteral("history/span");
const QString RateUnitKey = QStringLiteral("desktop/rateUnit");
const QString CloseToTrayKey = QStringLiteral("desktop/closeToTray");
const QString MiniShownKey = QStringLiteral("miniMeter/shown");
const QString MiniOpacityKey = QStringLiteral("miniMeter/opacity");
const QString MiniClickThroughKey = QStringLiteral("miniMeter/clickThrough");
const QString MiniShowTodayKey = QStringLiteral("miniMeter/showToday");
const QString MiniScreenKey = QStringLiteral("miniMeter/screen");
const QString MiniPlacesKey = QStringLiteral("miniMeter/places");
const QString Bytes = QStringLiteral("bytes");
const QString Bits = QStringLiteral("bits");

const QString FiveMinutes = QStringLiteral("5min");
const QString OneHour = QStringLiteral("1h");

// Reads typed values out of an open QSettings. An absent key gives an empty result silently, while
// a value that does not fit goes through Refuse and is logged. It holds references to the settings
// object and the path, so both must outlive it.
class TReader {
public:
    TReader(QSettings& file, const QString& path) : file_(file), path_(path) {}

    // Blanks around the value and letter case do not matter: "TRUE" and "1" both give true. A word
    // such as "yes" is refused rather than taken as false, so a typing error leaves the caller's
    // default.
    std::optional<bool> Bool(const QString& key) {
        const std::optional<QString> text = Text(key);
        if (!text) {
            return std::nullopt;
        }
        const QString value = text->trimmed().toLower();
        if (value == QLatin1String("true") || value == QLatin1String("1")) {
            return true;
        }
        if (value == QLatin1String("false") || value == QLatin1String("0")) {
            return false;
        }
        return Refuse(key, *text);
    }

    std::optional<int> Int(const QString& key) {
        const std::optional<QString> text = Text(key);
        if (!text) {
            return std::nullopt;
        }
        bool ok = false;
        // The flag tells a real 0 from a failure: "12.5" and "3000000000", which is too large for
        // an int, both clear it.
        const int value = text->trimmed().toInt(&ok);
        if (!ok) {
            Refuse(key, *text);
            return std::nullopt;
        }
        return value;
    }

    std::set<std::string> Identities(const QString& key) {
        std::set<std::string> identities;
        if (!file_.contains(key)) {
            return identities;
        }
        // QSettings gives one item as a string and several as a list.
        const QVariant value = file_.value(key);
        if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QStringList) {
            Refuse(key, value.toString());
            return identities;
        }
        // A single string converts to a list of one, so both forms share this loop. Blank items
        // are skipped, which is how a saved empty set reads back as empty, and the set folds
        // duplicates.
        for (const QString& identity : value.toStringList()) {
            if (!identity.trimmed().isEmpty()) {
                identities.insert(identity.trimmed().toStdString());
            }
        }
        return identities;
    }

    // Each place "<x>,<y>,<screen name>"; one that does not read so is left out.
    std::map<std::string, QPoint> Places(const QString& key) {
        std::map<std::string, QPoint> places;
        if (!file_.contains(key)) {
            return places;
        }
        const QVariant value = file_.value(key);
        if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QStringList) {
            Refuse(key, value.toString());
            return places;
        }
        for (const QString& text : value.toStringList()) {
            const qsizetype first = text.indexOf(QLatin1Char(','));
            // Only the first two commas split the text, so a screen name may hold commas itself.
            // In "10,20,DP-1" they are at 2 and 5, which gives x 10, y 20 and the name "DP-1".
            const qsizetype second = first < 0 ? -1 : text.indexOf(QLatin1Char(','), first + 1);
            bool xRead = false;
            bool yRead = false;
            // With a comma missing, neither number is parsed and both flags stay false, so the
            // test below turns the item away.
            const int x = second < 0 ? 0 : text.left(first).trimmed().toInt(&xRead);
            const int y =
                second < 0 ? 0 : text.mid(first + 1, second - first - 1).trimmed().toInt(&yRead);
            // The last condition refuses an empty screen name. Blank text is passed over without a
            // warning, because an empty map is saved that way. One bad item does not cost the
            // others.
            if (!xRead || !yRead || second + 1 >= text.size()) {
                if (!text.trimmed().isEmpty()) {
                    Refuse(key, text);
                }
                continue;
            }
            // A later place for the same screen replaces the earlier one.
            places[text.mid(second + 1).toStdString()] = QPoint(x, y);
        }
        return places;
    }

    std::optional<QString> Text(const QString& key) {
        if (!file_.contains(key)) {
            return std::nullopt;
        }
        // Read from the file a value is text; one this process wrote is still
        // what it wrote (QSettings keeps it) until the file changes.
        const QVariant value = file_.value(key);
        const int type = value.typeId();
        // A bool or an int becomes text that Bool and Int read back, such as "true" or "42". A
        // value with an unquoted comma comes from QSettings as a list and is refused here.
        if (type != QMetaType::QString && type != QMetaType::Bool && type != QMetaType::Int) {
            Refuse(key, value.toString());
            return std::nullopt;
        }
        return value.toString();
    }

    // Logs the value and returns nullopt, so that Bool can pass the result straight on. It sets
    // nothing itself: the default stands because the caller falls back to it.
    std::nullopt_t Refuse(const QString& key, const QString& text) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("%1: %2=%3 is not a value of that key; using its default")
                   .arg(QDir::toNativeSeparators(path_), key, text);
        return std::nullopt;
    }

private:
    QSettings& file_;
    const QString& path_;
};

// What QSettings lets pass as INI is almost anything; a settings file is
// UTF-8 text of [sections], key=value lines, comments and blank lines.
bool IsIniText(const QByteArray& bytes) {
    // A NUL byte is valid UTF-8, so the decoder below would let it pass.
    if (bytes.contains('\0')) {
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // The decoder knows of malformed bytes only once the conversion to text has run, so this test
    // has to follow it.
    if (utf8.hasError()) {
        return false;
    }
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView content = line.trimmed();
        // Trimming has also taken off the carriage return of a Windows line ending. "[window]" and
        // "left=10" pass, while a bare "hello" fails the whole text.
        const bool fine =
            content.isEmpty() || content.startsWith(QLatin1Char(';')) ||
            content.startsWith(QLatin1Char('#')) ||
            (content.startsWith(QLatin1Char('[')) && content.endsWith(QLatin1Char(']'))) ||
            content.contains(QLatin1Char('='));
        if (!fine) {
            return false;
        }
    }
    return true;
}

// The commas are part of a single list item. QSettings quotes such an item when it writes, so
// Places gets it back whole.
QString PlaceText(const std::string& screen, const QPoint& place) {
    return QStringLiteral("%1,%2,%3")
        .arg(place.x())
        .arg(place.y())
        .arg(QString::fromStdString(screen));
}

// The set already iterates in order, so equal sets give the same list without a sort here.
QStringList Sorted(const std::set<std::string>& identities) {
    QStringList list;
    for (const std::string& identity : identities) {
        list.append(QString::fromStdString(identity));
    }
    return list;
}

} // namespace

// The point tested lies 10 pixels down and in the middle of at most the first 100 pixels of width.
// For a window 300 wide and a screen starting at (0, 0), position (-40, 0) gives (10, 10), which
// is on it; (-60, 0) gives (-10, 10), which is not. Without screens the answer is false.
bool PlaceOnAScreen(const QPoint& position, const QSize& size, const std::vector<QRect>& screens) {
    const QPoint grip(position.x() + std::min(size.width(), 100) / 2, position.y() + 10);
    return std::any_of(screens.begin(), screens.end(),
                       [&grip](const QRect& screen) { return screen.contains(grip); });
}

// The hidden list wins: an identity in both hidden and shownVirtual is hidden. The shownVirtual
// list counts only for a virtual interface while hideVirtual is on.
bool IsHiddenInterface(const TWindowSettings& settings, const std::string& identity,
                       bool isVirtual) {
    if (settings.hidden.count(identity) != 0) {
        return true;
    }
    return settings.hideVirtual && isVirtual && settings.shownVirtual.count(identity) == 0;
}

QString SettingsFilePath() {
    QString folder = qEnvironmentVariable("OSTREL_CONFIG_DIR");
    // A variable set to nothing is treated like one that is not set.
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/ostrel");
    }
    return QDir(folder).filePath(QStringLiteral("ostrel.ini"));
}

// The result starts with the defaults of TWindowSettings, so each early return hands those back. A
// missing file leaves the unreadable flag false, as there is nothing to set aside.
TLoadedSettings LoadWindowSettings(const QString& path) {
    TLoadedSettings loaded;
    const QFileInfo info(path);
    if (!info.exists()) {
        return loaded;
    }
    const QString shown = QDir::toNativeSeparators(path);
    QFile source(path);
    if (info.isDir() || !source.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("%1 cannot be read; using the defaults").arg(shown);
        loaded.unreadable = true;
        return loaded;
    }
    const QByteArray contents = source.readAll();
    // QSettings keeps what it parsed of a file for the life of the process,
    // and tells of a format error only when it parses: a copy of a name of
    // its own is parsed every time.
    QTemporaryFile copy(QDir::temp().filePath(QStringLiteral("ostrel-settings-XXXXXX.ini")));
    // QSettings opens the copy by its name, so bytes still in this object's buffer would be absent
    // from what it parses; hence the flush.
    if (!copy.open() || copy.write(contents) < 0 || !copy.flush()) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("%1 cannot be read; using the defaults").arg(shown);
        loaded.unreadable = true;
        return loaded;
    }
    // Declared after the copy and so destroyed before it, while the temporary file still exists.
    QSettings file(copy.fileName(), QSettings::IniFormat);
    if (!IsIniText(contents) || file.status() != QSettings::NoError) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("%1 is not a settings file Ostrel can read; using the defaults")
                   .arg(shown);
        loaded.unreadable = true;
        return loaded;
    }

    // The reader gets the path of the real file rather than the copy's, so its warnings name the
    // file a user can edit.
    TReader read(file, path);
    TWindowSettings& s = loaded.settings;
    // Falling back to the field's present value keeps the defaults in the struct alone.
    s.stayOnTop = read.Bool(StayOnTopKey).value_or(s.stayOnTop);
    const std::optional<int> left = read.Int(LeftKey);
    const std::optional<int> top = read.Int(TopKey);
    // Half a position counts as none: with only one coordinate readable, position stays empty.
    if (left && top) {
        s.position = QPoint(*left, *top);
    }
    s.selected = read.Text(SelectedKey).value_or(QString()).trimmed().toStdString();
    s.hidden = read.Identities(HiddenKey);
    s.hideVirtual = read.Bool(HideVirtualKey).value_or(s.hideVirtual);
    s.shownVirtual = read.Identities(ShownVirtualKey);
    if (const std::optional<QString> span = read.Text(HistorySpanKey)) {
        // The field already holds FiveMinutes, so that word needs no assignment and is only kept
        // from being refused. The rate unit below works the same way with Bytes.
        if (span->trimmed() == OneHour) {
            s.historySpan = THistorySpan::OneHour;
        } else if (span->trimmed() != FiveMinutes) {
            read.Refuse(HistorySpanKey, *span);
        }
    }
    if (const std::optional<QString> unit = read.Text(RateUnitKey)) {
        if (unit->trimmed() == Bits) {
            s.rateUnit = TRateUnit::Bits;
        } else if (unit->trimmed() != Bytes) {
            read.Refuse(RateUnitKey, *unit);
        }
    }
    s.closeToTray = read.Bool(CloseToTrayKey).value_or(s.closeToTray);
    TMiniMeterSettings& meter = s.miniMeter;
    meter.shown = read.Bool(MiniShownKey).value_or(meter.shown);
    meter.opacityPercent = read.Int(MiniOpacityKey).value_or(meter.opacityPercent);
    meter.clickThrough = read.Bool(MiniClickThroughKey).value_or(meter.clickThrough);
    meter.showToday = read.Bool(MiniShowTodayKey).value_or(meter.showToday);
    meter.screen = read.Text(MiniScreenKey).value_or(QString()).toStdString();
    meter.places = read.Places(MiniPlacesKey);
    // Up to here the opacity can be any int the file held. The call comes after the last meter
    // field is read, so it gets the complete set.
    meter = ValidMiniMeterSettings(meter);
    if (const std::optional<QString> code = read.Text(LanguageKey)) {
        if (const std::optional<TLanguage> language = ParseLanguage(code->trimmed())) {
            s.language = *language;
        } else {
            read.Refuse(LanguageKey, *code);
        }
    }
    return loaded;
}

// Gives up before writing anything if the old file cannot be set aside, so that file is still in
// its place after a false from that step.
bool SaveWindowSettings(const QString& path, const TWindowSettings& settings, bool setAside) {
    const QString shown = QDir::toNativeSeparators(path);
    if (setAside && QFileInfo::exists(path)) {
        const QString aside = path + QStringLiteral(".bad");
        // QFile::rename does not replace an existing file, so an earlier .bad has to go first, and
        // only the latest one is kept. If the removal fails, the rename fails too and the save is
        // given up.
        QFile::remove(aside);
        if (!QFile::rename(path, aside)) {
            qCWarning(lcSettings).noquote()
                << QStringLiteral("%1 cannot be set aside; the settings are not saved").arg(shown);
            return false;
        }
        qCWarning(lcSettings).noquote()
            << QStringLiteral("the unreadable %1 is kept as %2").arg(shown, aside);
    }
    // Opened after the rename, so a file set aside adds nothing to the new one. If the file
    // stayed, setValue replaces only the keys named here and others remain.
    QSettings file(path, QSettings::IniFormat);
    file.setValue(StayOnTopKey, settings.stayOnTop);
    file.setValue(LanguageKey, LanguageCode(settings.language));
    if (settings.position) {
        file.setValue(LeftKey, settings.position->x());
        file.setValue(TopKey, settings.position->y());
    } else {
        // Without the removal, a position from an earlier save would come back at the next load.
        file.remove(LeftKey);
        file.remove(TopKey);
    }
    file.setValue(SelectedKey, QString::fromStdString(settings.selected));
    // An empty list would read back as "@Invalid()"; an empty text is clearer.
    const auto list = [](const std::set<std::string>& identities) {
        return identities.empty() ? QVariant(QString()) : QVariant(Sorted(identities));
    };
    file.setValue(HiddenKey, list(settings.hidden));
    file.setValue(HideVirtualKey, settings.hideVirtual);
    file.setValue(ShownVirtualKey, list(settings.shownVirtual));
    file.setValue(HistorySpanKey,
                  settings.historySpan == THistorySpan::OneHour ? OneHour : FiveMinutes);
    file.setValue(RateUnitKey, settings.rateUnit == TRateUnit::Bits ? Bits : Bytes);
    file.setValue(CloseToTrayKey, settings.closeToTray);
    const TMiniMeterSettings& meter = settings.miniMeter;
    file.setValue(MiniShownKey, meter.shown);
    file.setValue(MiniOpacityKey, meter.opacityPercent);
    file.setValue(MiniClickThroughKey, meter.clickThrough);
    file.setValue(MiniShowTodayKey, meter.showToday);
    file.setValue(MiniScreenKey, QString::fromStdString(meter.screen));
    QStringList places;
    for (const auto& [screen, place] : meter.places) {
        places.append(PlaceText(screen, place));
    }
    file.setValue(MiniPlacesKey, places.isEmpty() ? QVariant(QString()) : QVariant(places));
    // The setValue calls change only memory for now. The write happens here, so the status has to
    // be asked afterwards to tell whether it worked.
    file.sync();
    if (file.status() != QSettings::NoError) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("%1 cannot be written; the settings are not saved").arg(shown);
        return false;
    }
    return true;
}
