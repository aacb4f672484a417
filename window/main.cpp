#include "CommandLine.h"
#include "HeapPolicy.h"
#include "MainFormUnit.h"
#include "OstrelBuildFacts.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <chrono>
#include <cstdio>

namespace {

// With OSTREL_REPORT_FIRST_FRAME=1 set, writes to stderr when the window
// paints for the first time: the time since main() began, and the wall
// clock, so that whoever started the program can measure from its own start;
// and the About page's version line as the window shows it.
class TFirstFrameReport : public QObject {
public:
    TFirstFrameReport(std::chrono::steady_clock::time_point started, const QLabel* versionLine)
        : started_(started), versionLine_(versionLine) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto now = std::chrono::steady_clock::now();
            const auto wall = std::chrono::system_clock::now().time_since_epoch();
            std::fprintf(stderr,
                         "ostrel: first frame %.1f ms after main (wall clock %lld ms); version "
                         "line \"%s\"\n",
                         std::chrono::duration<double, std::milli>(now - started_).count(),
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()),
                         versionLine_->text().toUtf8().constData());
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    std::chrono::steady_clock::time_point started_;
    const QLabel* versionLine_;
};

} // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    ApplyHeapPolicy();
    if (WantsNoWindow(argc, argv)) {
        QCoreApplication application(argc, argv);
        return RunWithoutWindow(application);
    }
    QApplication application(argc, argv);
    ApplyWindowOptions(application);
    // Lets the desktop match the window to its entry and icon (Wayland's app
    // id; X11 goes by the entry's StartupWMClass).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(OstrelApplicationId));
    TMainForm form;
    TFirstFrameReport firstFrame(started, form.Label2);
    if (qEnvironmentVariableIntValue("OSTREL_REPORT_FIRST_FRAME") == 1) {
        form.installEventFilter(&firstFrame);
    }
    form.show();
    return application.exec();
}
