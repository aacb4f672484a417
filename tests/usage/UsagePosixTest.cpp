// File modes and folders that refuse writing: POSIX permissions, so a test
// of the Linux build only.
#include "UsageRecorder.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {
// A failed stat gives 0, so a missing file fails a comparison with 0600 instead of passing. The
// mask drops the file type bits: 0100600 becomes 0600.
mode_t ModeOf(const fs::path& file) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) {
        return 0;
    }
    return status.st_mode & 07777;
}

TEST(UsageFileModes, DatabaseAndItsLogAndIndexAreOwnerOnly) {
    // Under 022 a file created with 0666 comes out as 0644, so the 0600 expected below cannot be
    // the work of the caller's mask.
    const mode_t oldMask = umask(022);
    TTempFolder folder;
    TUsageRecorder recorder(folder / "usage.sqlite");
    recorder.Open(true);
    std::vector<TScriptedInterface> interfaces{{"eth0", "eth0", 0, 0, 0}};
    auto samples = Samples(interfaces);
    recorder.Record(samples, steady_clock::time_point{}, system_clock::now());
    interfaces[0].In = 10;
    samples = Samples(interfaces);
    recorder.Record(samples, steady_clock::time_point{} + seconds(1), system_clock::now());
    ASSERT_TRUE(recorder.Flush());
    // Checked before Close, because SQLite normally deletes the -wal and -shm files when the last
    // connection closes.
    for (const char* name : {"usage.sqlite", "usage.sqlite-wal", "usage.sqlite-shm"}) {
        ASSERT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_EQ(ModeOf(folder / name), 0600) << name;
    }
    recorder.Close();
    umask(oldMask);
}

TEST(UsageFileModes, FileLeftReadableByOthersIsNarrowed) {
    TTempFolder folder;
    WriteFileBytes(folder / "usage.sqlite", "");
    chmod((folder / "usage.sqlite").c_str(), 0644);
    TUsageStore store(folder / "usage.sqlite");
    store.Open();
    EXPECT_EQ(ModeOf(folder / "usage.sqlite"), 0600);
}

// Runs its body as an unprivileged user when the test runs as root, whom
// no permission bits stop.
class TScopedUnprivileged {
public:
    TScopedUnprivileged() {
        // The group goes first, while the process is still root; after seteuid it could no longer
        // change it. The destructor takes the opposite order for the same reason.
        if (geteuid() == 0) {
            EXPECT_EQ(setegid(65534), 0);
            EXPECT_EQ(seteuid(65534), 0);
            dropped_ = true;
        }
    }
    ~TScopedUnprivileged() {
        if (dropped_) {
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
    }

private:
    bool dropped_ = false;
};

TEST(UsageNotWritable, FolderThatRefusesWritingIsReportedRetriedAndLosesNothing) {
    TTempFolder folder;
    const fs::path data = folder / "data";
    fs::create_directory(data);
    // The outer folder is opened to everyone so that the unprivileged user can reach `data`, which
    // itself may be listed and entered but not written.
    fs::permissions(folder.Path(), fs::perms::all, fs::perm_options::replace);
    fs::permissions(data,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);

    std::vector<TScriptedInterface> interfaces{{"eth0", "eth0", 0, 0, 0}};
    const steady_clock::time_point start{};
    const system_clock::time_point wall = Local(2024, 5, 10, 12);
    TUsageRecorder recorder(data / "usage.sqlite");
    auto pass = [&](int second) {
        interfaces[0].In += 10;
        const auto samples = Samples(interfaces);
        recorder.Record(samples, start + seconds(second), wall + seconds(second));
    };
    {
        TScopedUnprivileged unprivileged;
        EXPECT_NE(recorder.Open(true).find("Permission denied"), std::string::npos);
        // 91 passes, of which the first only sets the baseline: 90 * 10 = 900 octets. They run
        // past the 60-second mark, so a retry also fails in here.
        for (int second = 0; second <= 90; ++second) {
            pass(second);
        }
        const TUsageStatus status = recorder.Status();
        EXPECT_EQ(status.State, TRecordingState::NotRecorded);
        EXPECT_NE(status.Reason.find("Permission denied"), std::string::npos) << status.Reason;
        EXPECT_EQ(recorder.PendingOctets(), 900u);
        EXPECT_EQ(recorder.Summary("eth0", wall).Today.In, 900u);
    }
    // Runs after the scope has ended, with the original user back. The 30 passes that follow add
    // 300 octets, and the last one, at second 120, is when the next write falls due; hence 1200 in
    // the file.
    fs::permissions(data, fs::perms::all, fs::perm_options::replace);
    for (int second = 91; second <= 120; ++second) {
        pass(second);
    }
    EXPECT_EQ(recorder.Status().State, TRecordingState::Recording);
    EXPECT_EQ(recorder.PendingOctets(), 0u);
    recorder.Close();
    EXPECT_EQ(StoredTotal(data / "usage.sqlite", "eth0").In, 1200u);
}
} // namespace
