/*
 * Forks a dbus-daemon, reads the address it prints through a pipe and exports that address to the
 * process environment. The constructor does all of this and records a reason when a step fails, so
 * the failure text has to be checked before the bus is used. The destructor stops and reaps the
 * child.
 */
#include "PrivateSessionBus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int AddressWaitMs = 10000;

// The first line the daemon prints, without its end; empty when none comes
// in time.
std::string ReadLine(int fd) {
    std::string line;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, AddressWaitMs) <= 0) {
            return {};
        }
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is end of file: the daemon exited, and a line without its newline is dropped.
        if (got <= 0) {
            return {};
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
}

} // namespace

TPrivateSessionBus::TPrivateSessionBus() {
    int output[2];
    if (pipe(output) != 0) {
        failure_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const pid_t parent = getpid();
    // Built before fork: the child may only make async-signal-safe calls.
    char program[] = "dbus-daemon";
    char session[] = "--session";
    // Without a fork of its own the daemon keeps the pid in daemon_, which the destructor signals
    // and waits for.
    char nofork[] = "--nofork";
    char nopidfile[] = "--nopidfile";
    char print[] = "--print-address=1";
    char* arguments[] = {program, session, nofork, nopidfile, print, nullptr};
    daemon_ = fork();
    if (daemon_ == 0) {
        // The daemon must not outlive a test program that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl, no signal will follow; the changed parent pid reveals
        // that.
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        execvp(program, arguments);
        _exit(127);
    }
    // With this copy open, ReadLine would not see end of file from a daemon that exits early.
    close(output[1]);
    if (daemon_ < 0) {
        failure_ = std::string("fork: ") + std::strerror(errno);
        close(output[0]);
        return;
    }
    address_ = ReadLine(output[0]);
    close(output[0]);
    if (address_.empty()) {
        failure_ = "dbus-daemon --session gave no address (is Debian's package dbus installed?)";
        return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

TPrivateSessionBus::~TPrivateSessionBus() {
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        int status = 0;
        while (waitpid(daemon_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}
