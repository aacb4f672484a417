// Starts the window as the program does, with the same choice of platform,
// waits until the window system shows it, and prints what it got:
//   platform=<Qt's platform> stayOnTop=<enabled|disabled> shown=<0|1> tip=<the
//   stay-on-top check box's tool tip>
// then shows the mini meter and prints
//   mini=<0|1> above=<0|1|unsupported|none>
// whether it was shown, and on X11 whether the window manager keeps it above
// (its _NET_WM_STATE, read with xprop), or that the manager has no such state
// (weston's has not); none on Wayland, where a program cannot ask for it.
// For the test in a real Wayland session (wayland_session.sh).
#include "MainFormUnit.h"
#include "PlatformChoice.h"
#include "TMiniMeter.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <cstdio>

namespace {

bool WaitUntilExposed(const QWidget& widget) {
    QElapsedTimer waited;
    waited.start();
    const auto exposed = [&widget] {
        return widget.windowHandle() != nullptr && widget.windowHandle()->isExposed();
    };
    while (!exposed() && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return exposed();
}

QByteArray XProp(const QStringList& arguments) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), arguments);
    return xprop.waitForFinished(10000) ? xprop.readAllStandardOutput() : QByteArray();
}

const char* KeptAbove(const QWidget& widget) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return "none";
    }
    const QByteArray above = "_NET_WM_STATE_ABOVE";
    if (!XProp({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")}).contains(above)) {
        return "unsupported";
    }
    const QByteArray state = XProp(
        {QStringLiteral("-id"), QString::number(widget.winId()), QStringLiteral("_NET_WM_STATE")});
    return state.contains(above) ? "1" : "0";
}

} // namespace

int main(int argc, char** argv) {
    TApplicationArguments arguments(argc, argv, PlatformEnvironment());
    QApplication application(arguments.Count(), arguments.Values());
    TMainForm form;
    form.show();
    const bool shown = WaitUntilExposed(form);
    std::printf("platform=%s stayOnTop=%s shown=%d tip=%s\n",
                QGuiApplication::platformName().toUtf8().constData(),
                form.cbOnTop->isEnabled() ? "enabled" : "disabled", shown ? 1 : 0,
                form.cbOnTop->toolTip().toUtf8().constData());
    form.SetMiniMeterShown(true);
    const bool miniShown = WaitUntilExposed(*form.MiniMeter());
    std::printf("mini=%d above=%s\n", miniShown ? 1 : 0, KeptAbove(*form.MiniMeter()));
    return 0;
}
