// A recording process killed with SIGKILL at random moments, over and
// over: every reopen must find an intact file whose totals are those of
// one of the child's flushes, at most a minute of traffic behind. fork and
// kill make this a test of the Linux build only.
#include "SqliteStatement.h"
#include "UsageRecorder.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {
constexpr int InterfaceCount = 4;
// Passes a second of monotonic time apart: a flush every 60 passes.
constexpr int FlushPasses = 60;

std::string IdentityOf(int i) {
    return "crash-" + std::to_string(i);
}

// The octets interface `i` carries in pass `pass`, in and out.
std::uint64_t InStep(int i, int pass) {
    return 1 +
           (static_cast<std::uint64_t>(pass) * 7919u + static_cast<std::uint64_t>(i) * 104729u) %
               100000u;
}
std::uint64_t OutStep(int i, int pass) {
    return 1 + (InStep(i, pass) * 31u) % 5000u;
}

[[noreturn]] void RecordUntilKilled(const fs::path& file, int progress) {
    TUsageRecorder recorder(file);
    recorder.Open(true);
    // Starts just before a local midnight, so that day changes flush too.
    const system_clock::time_point wall = Local(2024, 5, 10, 23, 58, 30);
    std::vector<std::string> identities;
    std::vector<TUsageSample> samples(InterfaceCount);
    for (int i = 0; i < InterfaceCount; ++i) {
        identities.push_back(IdentityOf(i));
    }
    for (int pass = 0; pass < 1'000'000; ++pass) {
        for (int i = 0; i < InterfaceCount; ++i) {
            TUsageSample& sample = samples[static_cast<std::size_t>(i)];
            sample.Identity = identities[static_cast<std::size_t>(i)];
            sample.Name = sample.Identity;
            if (pass > 0) {
                sample.InOctets += InStep(i, pass);
                sample.OutOctets += OutStep(i, pass);
            }
        }
        recorder.Record(samples, steady_clock::time_point{} + seconds(pass), wall + seconds(pass));
        if (write(progress, &pass, sizeof pass) != sizeof pass) {
            _exit(3);
        }
    }
    _exit(2);
}

TEST(CrashTest, KilledRecorderLeavesAnIntactFileAtMostAMinuteBehind) {
    TTempFolder folder;
    const fs::path file = folder / "usage.sqlite";
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The kill comes at a random pass, reached by the child's own progress so
    // that a slow machine moves the moment but not what is tested, and then
    // a random instant into the passes after it.
    std::uniform_int_distribution<int> killAfterPass(0, 3 * FlushPasses);
    std::uniform_int_distribution<int> delayMicroseconds(0, 3'000);

    // What each interface carried in a child's passes 1..p (pass 0 starts
    // the counting), by p; grown as the children get further.
    std::vector<std::vector<TUsageTotals>> truth(InterfaceCount);

    std::vector<TUsageTotals> before(InterfaceCount);
    const auto deadline = steady_clock::now() + seconds(45);
    int rounds = 0;
    int flushedRounds = 0;
    int killedInsideFlushWindow = 0;
    while (rounds < 400 && steady_clock::now() < deadline) {
        ++rounds;
        int progress[2];
        ASSERT_EQ(pipe2(progress, O_CLOEXEC), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(progress[0]);
            RecordUntilKilled(file, progress[1]);
        }
        close(progress[1]);
        int last = -1;
        int pass = 0;
        const int target = killAfterPass(random);
        while (last < target && read(progress[0], &pass, sizeof pass) == sizeof pass) {
            last = pass;
        }
        std::this_thread::sleep_for(microseconds(delayMicroseconds(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << rounds << ": the child ended by itself";
        while (read(progress[0], &pass, sizeof pass) == sizeof pass) {
            last = pass;
        }
        close(progress[0]);

        TUsageStore store(file);
        const TStoreOpenResult opened = store.Open();
        ASSERT_EQ(opened.State, TStoreState::Writable)
            << "round " << rounds << ": " << opened.Message;
        ASSERT_TRUE(opened.MovedAside.empty()) << opened.Message;
        {
            TSqliteStatement check = store.Database().Prepare("PRAGMA integrity_check");
            ASSERT_TRUE(check.Step());
            ASSERT_EQ(check.ColumnText(0), "ok") << "round " << rounds;
        }
        // The child may have finished the pass after the last it reported.
        const int reachable = last + 1;
        for (int i = 0; i < InterfaceCount; ++i) {
            std::vector<TUsageTotals>& sums = truth[static_cast<std::size_t>(i)];
            while (static_cast<int>(sums.size()) <= reachable) {
                const int p = static_cast<int>(sums.size());
                sums.push_back(p == 0 ? TUsageTotals{} : sums.back());
                if (p > 0) {
                    sums.back() += TUsageTotals{InStep(i, p), OutStep(i, p)};
                }
            }
        }
        // One flush wrote every interface up to the same pass: find it.
        std::vector<TUsageTotals> added(InterfaceCount);
        for (int i = 0; i < InterfaceCount; ++i) {
            const TUsageTotals now = StoredTotal(store, IdentityOf(i));
            added[static_cast<std::size_t>(i)] = {now.In - before[static_cast<std::size_t>(i)].In,
                                                  now.Out -
                                                      before[static_cast<std::size_t>(i)].Out};
            before[static_cast<std::size_t>(i)] = now;
        }
        int flushedAt = -1;
        for (int p = std::max(0, last - FlushPasses); p <= std::max(0, reachable); ++p) {
            bool all = true;
            for (int i = 0; i < InterfaceCount; ++i) {
                all = all && truth[static_cast<std::size_t>(i)][static_cast<std::size_t>(p)] ==
                                 added[static_cast<std::size_t>(i)];
            }
            if (all) {
                flushedAt = p;
                break;
            }
        }
        ASSERT_GE(flushedAt, 0) << "round " << rounds << ": killed after pass " << last
                                << ", stored " << added[0].In
                                << " in for the first interface, which is no flush of the last "
                                << FlushPasses << " passes";
        flushedRounds += flushedAt > 0 ? 1 : 0;
        killedInsideFlushWindow += last > FlushPasses ? 1 : 0;
    }
    std::printf("crash test: %d rounds, %d with a flush before the kill, seed %u\n", rounds,
                flushedRounds, seed);
    // The random moments must reach past the first flushes, or nothing was tested.
    EXPECT_GT(flushedRounds, rounds / 4);
    EXPECT_GT(killedInsideFlushWindow, 0);
}
} // namespace
