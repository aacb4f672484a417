#include "CleanExit.h"
#include "CommandLine.h"
#include "Console.h"
#include "HeapPolicy.h"
#include "Language.h"
#include "MainFormUnit.h"
#include "OstrelBuildFacts.h"
#include "PlatformChoice.h"
#include "TTabSet.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>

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

// With OSTREL_REPORT_WINDOW=1 set, writes to stderr what a check from
// outside the process cannot read off the screen as text: the platform, the
// window's title and client size, and every tab's caption and tool tip. It
// reports once, when the first polling pass has filled the tab strip, or
// after ten seconds with the strip still empty.
class TWindowReport : public QObject {
public:
    explicit TWindowReport(const TMainForm& form) : form_(form) {
        connect(&check_, &QTimer::timeout, this, [this] { Check(); });
        check_.start(100);
    }

private:
    void Check() {
        const TTabSet& tabs = *form_.TrafficTabs;
        if (tabs.Count() == 0 && ++checks_ < 100) {
            return;
        }
        check_.stop();
        std::fprintf(stderr, "ostrel: platform \"%s\", window \"%s\" %d x %d, %d tabs\n",
                     qPrintable(QGuiApplication::platformName()), qPrintable(form_.windowTitle()),
                     form_.width(), form_.height(), tabs.Count());
        for (int i = 0; i < tabs.Count(); ++i) {
            std::fprintf(stderr, "ostrel: tab %d \"%s\" \"%s\"\n", i,
                         tabs.Caption(i).toUtf8().constData(),
                         tabs.TabHint(i).toUtf8().constData());
        }
        std::fflush(stderr);
    }

    const TMainForm& form_;
    QTimer check_;
    int checks_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    ApplyHeapPolicy();
    if (WantsNoWindow(argc, argv)) {
        UseParentConsole();
        QCoreApplication application(argc, argv);
        return RunWithoutWindow(application);
    }
    // The Started-at text takes the locale's date and time formats from the C
    // library; Qt puts the user's locale in force there only on Unix.
    std::setlocale(LC_ALL, "");
    TApplicationArguments arguments(argc, argv, PlatformEnvironment());
    QApplication application(arguments.Count(), arguments.Values());
    const TWindowOptions options = ApplyWindowOptions(application);
    // Lets the desktop match the window to its entry and icon (Wayland's app
    // id; X11 goes by the entry's StartupWMClass).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(OstrelApplicationId));
    // Chinese unless the settings or the command line say otherwise.
    UseLanguage(TLanguage::Chinese);
    TMainForm form;
    if (options.language) {
        form.ChooseLanguage(*options.language);
    }
    const TCleanExit cleanExit(form);
    TFirstFrameReport firstFrame(started, form.Label2);
    if (qEnvironmentVariableIntValue("OSTREL_REPORT_FIRST_FRAME") == 1) {
        form.installEventFilter(&firstFrame);
    }
    std::unique_ptr<TWindowReport> windowReport;
    if (qEnvironmentVariableIntValue("OSTREL_REPORT_WINDOW") == 1) {
        windowReport = std::make_unique<TWindowReport>(form);
    }
    form.ShowAtStart(options.minimized);
    return application.exec();
}
