#include "MainFormUnit.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Lets the desktop match the window to its entry and icon (Wayland's app
    // id; X11 goes by the entry's StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Ostrel"));
    TMainForm form;
    form.show();
    return application.exec();
}
