#include "TrayToolTip.h"

#include <QStringList>

namespace {

const QString ProgramName = QStringLiteral("Ostrel");
const QString DownCaption = QStringLiteral("下载 ");
const QString UpCaption = QStringLiteral("上传 ");
const QString TodayCaption = QStringLiteral("今天 ");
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
    lines << (description.isEmpty() || description == figures.caption
                  ? figures.caption
                  : figures.caption + Between + description);
    lines << DownCaption + RateText(figures.downPerSecond, unit, separators);
    lines << UpCaption + RateText(figures.upPerSecond, unit, separators);
    if (figures.todayOctets) {
        lines << TodayCaption +
                     QString::fromStdString(FormatByteCount(*figures.todayOctets, separators));
    }
    return lines.join(QLatin1Char('\n'));
}
