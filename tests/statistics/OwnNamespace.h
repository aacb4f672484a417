// A network namespace of the thread's own and the `ip` command, for the
// statistics tests that need a real kernel.
#pragma once

#include "RunProgram.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::testing {

// Runs `ip` with the given arguments in the calling thread's network
// namespace (RunProgram.h). Its exit status, or -1.
inline int Ip(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "ip");
    return RunProgram(std::move(arguments));
}

// Moves the calling thread into a new network namespace for its lifetime.
// Bound to no name, the namespace goes with the thread's last reference.
class TOwnNamespace {
public:
    TOwnNamespace() : previous_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        entered_ = previous_ >= 0 && unshare(CLONE_NEWNET) == 0;
        entered_ = entered_ && Ip({"link", "set", "lo", "up"}) == 0;
    }
    ~TOwnNamespace() {
        if (previous_ >= 0) {
            setns(previous_, CLONE_NEWNET);
            close(previous_);
        }
    }
    TOwnNamespace(const TOwnNamespace&) = delete;
    TOwnNamespace& operator=(const TOwnNamespace&) = delete;
    bool Entered() const { return entered_; }

private:
    int previous_;
    bool entered_ = false;
};

inline std::string SkipReason() {
    const char* ci = std::getenv("CI");
    if (geteuid() != 0 && !(ci != nullptr && std::string_view(ci) == "true")) {
        return "needs root to make a network namespace; under CI=true this test must run";
    }
    return {};
}

} // namespace ostrel::testing
