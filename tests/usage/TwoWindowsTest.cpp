// Two recorders in two processes on one file, with the lock the caller
// holds (flock here; the window uses QLockFile). fork makes this a test of
// the Linux build only.
#include "UsageRecorder.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {
// One octet count per pass that both processes agree on.
std::uint64_t CounterAt(int pass) {
    return 1000u * static_cast<std::uint64_t>(pass);
}

class TLock {
public:
    explicit TLock(const fs::path& file) : fd_(open(file.c_str(), O_RDWR | O_CREAT, 0600)) {}
    ~TLock() { close(fd_); }
    bool TryLock() { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }

private:
    int fd_;
};

void Record(TUsageRecorder& recorder, int pass, system_clock::time_point wall) {
    const TUsageSample sample{"eth0", "eth0", "", CounterAt(pass), CounterAt(pass) / 10, 0};
    recorder.Record(std::span(&sample, 1), steady_clock::time_point{} + seconds(pass),
                    wall + seconds(pass));
}

char Receive(int fd) {
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : '\0';
}

void Send(int fd, char c) {
    ASSERT_EQ(write(fd, &c, 1), 1);
}

TEST(TwoWindows, OnlyTheLockHolderRecordsAndTheOtherTakesOverWhenItExits) {
    TTempFolder folder;
    const fs::path file = folder / "usage.sqlite";
    const fs::path lockFile = folder / "usage.lock";
    const system_clock::time_point wall = Local(2024, 5, 10, 12);
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first window: takes the lock, records 90 passes (one flush at
        // 60 s), waits to be told to exit, closes.
        close(toChild[1]);
        close(toParent[0]);
        TLock lock(lockFile);
        if (!lock.TryLock()) {
            _exit(2);
        }
        TUsageRecorder recorder(file);
        recorder.Open(true);
        for (int pass = 0; pass <= 90; ++pass) {
            Record(recorder, pass, wall);
        }
        char ready = 'R';
        if (write(toParent[1], &ready, 1) != 1 || Receive(toChild[0]) != 'Q') {
            _exit(3);
        }
        recorder.Close();
        _exit(recorder.Status().State == TRecordingState::Recording ? 0 : 4);
    }
    close(toChild[0]);
    close(toParent[1]);
    ASSERT_EQ(Receive(toParent[0]), 'R');

    // The second window finds the lock taken: it shows what is stored.
    TLock lock(lockFile);
    ASSERT_FALSE(lock.TryLock());
    TUsageRecorder viewer(file);
    EXPECT_EQ(viewer.Open(false), "");
    EXPECT_EQ(viewer.Status().State, TRecordingState::OtherRecords);
    EXPECT_EQ(viewer.Summary("eth0", wall).Today,
              (TUsageTotals{CounterAt(60), CounterAt(60) / 10}));
    // It follows the same counters up to the first window's last pass and
    // writes nothing of them.
    for (int pass = 0; pass <= 90; ++pass) {
        Record(viewer, pass, wall);
    }
    EXPECT_FALSE(viewer.Flush());
    EXPECT_EQ(viewer.Summary("eth0", wall).Today.In, CounterAt(60));

    Send(toChild[1], 'Q');
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(viewer.Summary("eth0", wall).Today.In, CounterAt(90));

    // The first window is gone, and so is its lock: take over.
    ASSERT_TRUE(lock.TryLock());
    viewer.SetRecording(true);
    for (int pass = 91; pass <= 150; ++pass) {
        Record(viewer, pass, wall);
    }
    viewer.Close();
    // Every pass counted once: nothing twice, nothing lost at the handover.
    EXPECT_EQ(StoredTotal(file, "eth0"), (TUsageTotals{CounterAt(150), CounterAt(150) / 10}));
    close(toChild[1]);
    close(toParent[0]);
}
} // namespace
