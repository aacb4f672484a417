/*
 * Builds the tool tip as a list of lines joined by line breaks. Without a caption it stops after
 * the program's name; otherwise the rates follow the interface line, and today's usage comes last
 * if it has a value.
 */
#include "TrayToolTip.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

const QString ProgramName = QStringLiteral("Ostrel");
const QString Between = QStringLiteral(" · ");

} // namespace

QString TrayToolTipText(const TTrayToolTipFigures& figures, TRateUnit unit,
                        const TNumberSeparators& separators) {
    QStringList lines{ProgramName};
    if (figures.caption.isEmpty()) {
        return lines.join(QLatin1Char('\n'));
    }
    // An alias may hold line breaks; the tool tip keeps one line per item.
    const QString description = figures.description.simplified();
    // A description that only repeats the caption is dropped, so the line does not read "Ethernet
    // · Ethernet".
    lines << (description.isEmpty() || description == figures.caption
                  ? figures.caption
                  : figures.caption + Between + description);
    // Each caption in the language in force, then a blank.
    const auto caption = [](const char* text) {
        // Looked up on each call, so a text built after a change of language uses the new one.
        return QCoreApplication::translate("TrayToolTip", text) + QLatin1Char(' ');
    };
    lines << caption(QT_TRANSLATE_NOOP("TrayToolTip", "Download")) +
                 RateText(figures.downPerSecond, unit, separators);
    lines << caption(QT_TRANSLATE_NOOP("TrayToolTip", "Upload")) +
                 RateText(figures.upPerSecond, unit, separators);
    if (figures.todayOctets) {
        lines << caption(QT_TRANSLATE_NOOP("TrayToolTip", "Today")) +
                     QString::fromStdString(FormatByteCount(*figures.todayOctets, separators));
    }
    return lines.join(QLatin1Char('\n'));
}
