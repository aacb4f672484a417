// Grabs the README's pictures from the real window: the Traffic page with
// the tab of address CAPTION ("192.0.2.1") selected (by default the one
// selected at start) after some polling passes, then the History page with
// the pointer over the graph, then the Usage and the About page, each brought to the front
// as a click on its tab would, and last the mini meter and the tray icon's
// picture (drawn four times as large) of the same interface. The counting is frozen for a few
// seconds on the way, so that the graph shows a span spread over the frozen seconds.
// scripts/screenshots.sh runs it under Xvfb.
//
//   ostrel_screenshots OUTPUT_DIR [CAPTION]
//
// Writes OUTPUT_DIR/traffic.png, history.png, usage.png, about.png, mini.png
// and tray.png; exits 1 when
// the tab is not found or a picture cannot be written.
#include "MainFormUnit.h"
#include "THistoryGraph.h"
#include "TMiniMeter.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TTabSet.h"
#include "TrayPicture.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Seconds after start: the first pass comes after one, so the tab exists at
// two; the figures and the graph want most of a minute behind them.
constexpr int SelectAt = 2;
constexpr int FreezeAt = 30;
constexpr int UnfreezeAt = 37;
constexpr int TrafficAt = 50;
constexpr int HistoryAt = 51;
constexpr int PointAt = 52;
constexpr int UsageAt = 53;
constexpr int AboutAt = 54;
constexpr int CompactAt = 55;
// The tray picture's side in device-independent pixels, and the ratio it is
// drawn at for the README.
constexpr int TraySide = 22;
constexpr double TrayShownRatio = 4.0;
// The interval under the pointer, counted back from the newest.
constexpr std::size_t Pointed = 8;

void ShowPage(TMainForm& form, TTabSheet* page) {
    QTabBar* bar = form.pc->TabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) == page->Caption()) {
            bar->setCurrentIndex(i);
        }
    }
}

bool Save(QWidget& window, const QDir& out, const char* name) {
    const QString path = out.filePath(QString::fromLatin1(name));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The window as a new user first sees it, whatever this user has set.
    const QTemporaryDir settings;
    qputenv("OSTREL_CONFIG_DIR", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [CAPTION]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString caption = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();

    TMainForm form;
    form.show();

    int seconds = 0;
    QTimer clock;
    clock.callOnTimeout([&] {
        ++seconds;
        if (seconds == SelectAt && !caption.isEmpty()) {
            TTabSet& tabs = *form.TrafficTabs;
            int found = -1;
            for (int i = 0; i < tabs.Count(); ++i) {
                // Captions pad each number of the address to three places.
                if (QString(tabs.Caption(i)).remove(QLatin1Char(' ')) == caption) {
                    found = i;
                }
            }
            if (found < 0) {
                std::fprintf(stderr, "no tab captioned %s among:\n", qPrintable(caption));
                for (int i = 0; i < tabs.Count(); ++i) {
                    std::fprintf(stderr, "  '%s'\n", qPrintable(tabs.Caption(i)));
                }
                application.exit(1);
                return;
            }
            tabs.SetTabIndex(found);
        } else if (seconds == FreezeAt) {
            form.BTNFreeze->click();
        } else if (seconds == UnfreezeAt) {
            form.BTNUnFreeze->click();
        } else if (seconds == TrafficAt) {
            if (!Save(form, out, "traffic.png")) {
                application.exit(1);
                return;
            }
        } else if (seconds == HistoryAt) {
            ShowPage(form, form.tsHistory);
        } else if (seconds == PointAt) {
            THistoryGraph& graph = *form.HistoryGraph;
            const QPointF at(graph.PointCentre(Pointed), graph.PlotRect().center().y());
            QMouseEvent move(QEvent::MouseMove, at, graph.mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&graph, &move);
            if (!Save(form, out, "history.png")) {
                application.exit(1);
                return;
            }
            ShowPage(form, form.tsUsage);
        } else if (seconds == UsageAt) {
            if (!Save(form, out, "usage.png")) {
                application.exit(1);
                return;
            }
            ShowPage(form, form.tsAbout);
        } else if (seconds == AboutAt) {
            if (!Save(form, out, "about.png")) {
                application.exit(1);
                return;
            }
            form.SetMiniMeterShown(true);
        } else if (seconds == CompactAt) {
            const TCompactSnapshot& latest = form.CompactSnapshots().Latest();
            const QImage tray = DrawTrayPicture(TrayPictureKey(
                latest.InPerSec, latest.OutPerSec,
                TrayScale(latest.MinutePeakIn, latest.MinutePeakOut), TraySide, TrayShownRatio));
            const QString trayPath = out.filePath(QStringLiteral("tray.png"));
            if (!tray.save(trayPath)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(trayPath));
                application.exit(1);
                return;
            }
            std::printf("%s\n", qPrintable(trayPath));
            application.exit(Save(*form.MiniMeter(), out, "mini.png") ? 0 : 1);
        }
    });
    clock.start(1000);
    return application.exec();
}
