// Grabs the README's pictures from the real window: the Traffic page with
// the tab of address CAPTION ("192.0.2.1") selected (by default the one selected at start),
// after some polling passes, then the About page, brought to the front as a
// click on its tab would. scripts/screenshots.sh runs it under Xvfb.
//
//   ostrel_screenshots OUTPUT_DIR [CAPTION]
//
// Writes OUTPUT_DIR/traffic.png and OUTPUT_DIR/about.png; exits 1 when the
// tab is not found or a picture cannot be written.
#include "MainFormUnit.h"
#include "TPageControl.h"
#include "TTabSet.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabBar>
#include <QTimer>

#include <cstdio>

namespace {

// Seconds after start: the first pass comes after one, so the tab exists at
// two; the traffic figures want several seconds of counting behind them.
constexpr int SelectAt = 2;
constexpr int TrafficAt = 10;
constexpr int AboutAt = 11;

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
        } else if (seconds == TrafficAt) {
            if (!Save(form, out, "traffic.png")) {
                application.exit(1);
                return;
            }
            form.pc->TabBar()->setCurrentIndex(1);
        } else if (seconds == AboutAt) {
            application.exit(Save(form, out, "about.png") ? 0 : 1);
        }
    });
    clock.start(1000);
    return application.exec();
}
