/*
 * Keeps one lazily started thread for the test services and gives tests two ways to wait with
 * their own events running: for a D-Bus answer, or for a time. The thread pointer has no lock, so
 * starting and stopping must not overlap.
 */
#include "TestBusCalls.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>

#include <memory>

namespace {

std::unique_ptr<QThread>& Thread() {
    static std::unique_ptr<QThread> thread;
    return thread;
}

} // namespace

QThread* ServiceThread() {
    std::unique_ptr<QThread>& thread = Thread();
    if (!thread) {
        thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("test bus services"));
        thread->start();
    }
    return thread.get();
}

void StopServiceThread() {
    std::unique_ptr<QThread>& thread = Thread();
    if (thread) {
        thread->quit();
        // A QThread must not be destroyed while it runs, hence the wait before the reset.
        thread->wait();
        thread.reset();
    }
}

QDBusMessage CallAndWait(const QDBusConnection& connection, const QDBusMessage& call,
                         int timeoutMs) {
    const QDBusPendingCall pending = connection.asyncCall(call, timeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished()) {
        loop.exec();
    }
    return watcher.reply();
}

void RunEventsFor(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; without the sleep the loop would
        // spin.
        QThread::msleep(5);
    }
}
