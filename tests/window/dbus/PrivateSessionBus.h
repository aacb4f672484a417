// A dbus-daemon of the test program's own on a session configuration, for
// the life of the object, so that no test talks to the user's desktop. Make
// it before anything of Qt reads DBUS_SESSION_BUS_ADDRESS (before the
// QApplication): the constructor points that variable at the new bus. The
// daemon is stopped on destruction, and dies with the test program if that
// ends first. Linux only.
#pragma once

#include <string>
#include <sys/types.h>

class TPrivateSessionBus {
public:
    TPrivateSessionBus();
    ~TPrivateSessionBus();
    TPrivateSessionBus(const TPrivateSessionBus&) = delete;
    TPrivateSessionBus& operator=(const TPrivateSessionBus&) = delete;

    // Empty when the bus runs, else why it does not.
    const std::string& Failure() const { return failure_; }
    const std::string& Address() const { return address_; }

private:
    pid_t daemon_ = -1;
    std::string address_;
    std::string failure_;
};
