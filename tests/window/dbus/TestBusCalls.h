// What the test services and the tests share: the one thread the services
// answer on, and calls that wait for their answer while the calling thread
// keeps serving its own objects (a panel asking the program under test for
// its icon while the test waits must not deadlock).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>

// Started on first use; StopServiceThread ends it before QApplication goes.
QThread* ServiceThread();
void StopServiceThread();

// Sends `call` and runs an event loop of the calling thread until the
// answer, or QtDBus' error for no answer within `timeoutMs`, is there.
QDBusMessage CallAndWait(const QDBusConnection& connection, const QDBusMessage& call,
                         int timeoutMs = 5000);

// Runs the calling thread's events until `done` or `timeoutMs` passed;
// returns done().
template <typename Done> bool WaitFor(Done done, int timeoutMs = 5000);

// Runs the calling thread's events for about `ms`.
void RunEventsFor(int ms);

#include <QCoreApplication>
#include <QDeadlineTimer>

template <typename Done> bool WaitFor(Done done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}
