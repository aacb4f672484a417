#include "CleanExit.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's end of the pipe; -1 while none is watched.
std::atomic<int> signalPipe{-1};

void OnSignal(int number) {
    // Only what is safe in a handler: a write that never blocks.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    const int fd = signalPipe.load();
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

class TSignalPipe : public QObject {
public:
    TSignalPipe(std::function<void(const char*)> exit) : exit_(std::move(exit)) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
            qWarning("ostrel: no pipe for signals (%s): SIGTERM ends without writing the usage",
                     std::strerror(errno));
            return;
        }
        read_ = ends[0];
        write_ = ends[1];
        auto* notifier = new QSocketNotifier(read_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
        signalPipe.store(write_);
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            sigaction(Signals[i], &action, &previous_[i]);
        }
    }
    ~TSignalPipe() override {
        if (read_ < 0) {
            return;
        }
        Restore();
        signalPipe.store(-1);
        close(read_);
        close(write_);
    }
    TSignalPipe(const TSignalPipe&) = delete;
    TSignalPipe& operator=(const TSignalPipe&) = delete;

private:
    void Restore() {
        if (restored_) {
            return;
        }
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            sigaction(Signals[i], &previous_[i], nullptr);
        }
        restored_ = true;
    }
    void Drain() {
        unsigned char number = 0;
        bool asked = false;
        while (read(read_, &number, 1) == 1) {
            asked = true;
        }
        if (!asked || closing_) {
            return;
        }
        closing_ = true;
        // A second signal now finds the disposition from before: one that
        // hangs the close is not waited on.
        Restore();
        exit_(number == SIGTERM ? "SIGTERM" : number == SIGINT ? "SIGINT" : "SIGHUP");
    }

    std::function<void(const char*)> exit_;
    int read_ = -1;
    int write_ = -1;
    struct sigaction previous_[std::size(Signals)]{};
    bool restored_ = false;
    bool closing_ = false;
};

} // namespace

// On Linux the session's end reaches the window through Qt (TCleanExit) and
// signals close it, so `save` is not needed here; the Windows watcher keeps
// it, hence by value.
std::unique_ptr<QObject>
WatchExitRequests(std::function<void(const char*)> exit,
                  std::function<void()> /*save*/) { // NOLINT(performance-unnecessary-value-param)
    return std::make_unique<TSignalPipe>(std::move(exit));
}
