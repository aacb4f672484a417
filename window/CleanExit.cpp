#include "CleanExit.h"

#include "MainFormUnit.h"
#include "TRzBitBtn.h"
#include "WindowLog.h"

#include <QGuiApplication>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

TCleanExit::TCleanExit(TMainForm& form) : form_(form) {
#if QT_CONFIG(sessionmanager)
    // The session may end without the event loop running again.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { Save(); });
#endif
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { Save(); });
    platform_ = WatchExitRequests([this](const char* why) { Exit(why); }, [this] { Save(); });
}

TCleanExit::~TCleanExit() = default;

void TCleanExit::Save() {
    form_.FlushUsage();
}

void TCleanExit::Exit(const char* why) {
    qCInfo(lcWindow) << "closing on" << why;
    form_.BTNExitClick(form_.BTNExit);
    // A menu's own event loop, or a hidden window, must not keep it alive.
    QCoreApplication::quit();
}
