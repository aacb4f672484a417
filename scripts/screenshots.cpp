// Grabs the README's pictures from the real window: every page of the
// window with the tab of address CAPTION ("192.0.2.1") selected (by default
// the one selected at start) after some polling passes, each brought to the
// front as a click on its tab would and named by its page (tsTraffic gives
// traffic.png), the History page with the pointer over the graph; then the
// Traffic page again in English (traffic-en.png), and last the mini meter and
// the tray icon's picture (drawn four times as large) of the same interface.
// The counting is frozen for a few seconds on the way, so that the graph
// shows a span spread over the frozen seconds. scripts/screenshots.sh runs it
// under Xvfb.
//
//   ostrel_screenshots OUTPUT_DIR [CAPTION]
//
// Writes OUTPUT_DIR/<page>.png for each page, traffic-en.png, mini.png and
// tray.png; exits 1 when the tab is not found or a picture cannot be written.
#include "Language.h"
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
#include <functional>
#include <vector>

namespace {

// Seconds after start: the first pass comes after one, so the tab exists at
// two; the figures and the graph want most of a minute behind them. From
// PicturesAt on, one step a second.
constexpr int SelectAt = 2;
constexpr int FreezeAt = 30;
constexpr int UnfreezeAt = 37;
constexpr int PicturesAt = 50;
// The tray picture's side in device-independent pixels, and the ratio it is
// drawn at for the README.
constexpr int TraySide = 22;
constexpr double TrayShownRatio = 4.0;
// The interval under the pointer, counted back from the newest.
constexpr std::size_t Pointed = 8;

// "tsHistory" gives "history.png".
QString PictureName(const TTabSheet& page) {
    QString name = page.objectName();
    if (name.startsWith(QLatin1String("ts"))) {
        name.remove(0, 2);
    }
    return name.toLower() + QLatin1String(".png");
}

bool Save(QWidget& window, const QDir& out, const QString& name) {
    const QString path = out.filePath(name);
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

    // Each page is shown one second and grabbed the next, so that it is laid
    // out and painted as the user would see it.
    std::vector<std::function<bool()>> steps;
    QTabBar& bar = *form.pc->TabBar();
    for (int i = 0; i < bar.count(); ++i) {
        steps.emplace_back([&bar, i] {
            bar.setCurrentIndex(i);
            return true;
        });
        steps.emplace_back([&form, &out] {
            TTabSheet& page = *form.pc->ActivePage();
            if (&page == form.tsHistory) {
                THistoryGraph& graph = *form.HistoryGraph;
                const QPointF at(graph.PointCentre(Pointed), graph.PlotRect().center().y());
                QMouseEvent move(QEvent::MouseMove, at, graph.mapToGlobal(at), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&graph, &move);
            }
            return Save(form, out, PictureName(page));
        });
    }
    steps.emplace_back([&form, &bar] {
        form.ChooseLanguage(TLanguage::English);
        for (int i = 0; i < bar.count(); ++i) {
            if (bar.tabText(i) == form.tsTraffic->Caption()) {
                bar.setCurrentIndex(i);
            }
        }
        return true;
    });
    steps.emplace_back([&form, &out] {
        const bool saved = Save(form, out, QStringLiteral("traffic-en.png"));
        form.ChooseLanguage(TLanguage::Chinese);
        form.SetMiniMeterShown(true);
        return saved;
    });
    steps.emplace_back([&form, &out] {
        const TCompactSnapshot& latest = form.CompactSnapshots().Latest();
        const QImage tray = DrawTrayPicture(TrayPictureKey(
            latest.InPerSec, latest.OutPerSec, TrayScale(latest.MinutePeakIn, latest.MinutePeakOut),
            TraySide, TrayShownRatio));
        const QString trayPath = out.filePath(QStringLiteral("tray.png"));
        if (!tray.save(trayPath)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(trayPath));
            return false;
        }
        std::printf("%s\n", qPrintable(trayPath));
        return Save(*form.MiniMeter(), out, QStringLiteral("mini.png"));
    });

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
        } else if (seconds >= PicturesAt) {
            const auto step = static_cast<std::size_t>(seconds - PicturesAt);
            if (step >= steps.size()) {
                return;
            }
            if (!steps[step]()) {
                application.exit(1);
            } else if (step + 1 == steps.size()) {
                application.exit(0);
            }
        }
    });
    clock.start(1000);
    return application.exec();
}
