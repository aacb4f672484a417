// Starts the window as the program does, with the same choice of platform,
// waits until the window system shows it, and prints what it got:
//   platform=<Qt's platform> stayOnTop=<enabled|disabled> shown=<0|1> tip=<the
//   stay-on-top check box's tool tip>
// For the test in a real Wayland session (wayland_session.sh).
#include "MainFormUnit.h"
#include "PlatformChoice.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv) {
    TApplicationArguments arguments(argc, argv, PlatformEnvironment());
    QApplication application(arguments.Count(), arguments.Values());
    TMainForm form;
    form.show();
    QElapsedTimer waited;
    waited.start();
    while (!(form.windowHandle() != nullptr && form.windowHandle()->isExposed()) &&
           waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const bool shown = form.windowHandle() != nullptr && form.windowHandle()->isExposed();
    std::printf("platform=%s stayOnTop=%s shown=%d tip=%s\n",
                QGuiApplication::platformName().toUtf8().constData(),
                form.cbOnTop->isEnabled() ? "enabled" : "disabled", shown ? 1 : 0,
                form.cbOnTop->toolTip().toUtf8().constData());
    return 0;
}
