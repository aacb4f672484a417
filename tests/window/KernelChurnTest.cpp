// The window on a kernel whose interfaces come and go under it, and on a
// link that moves more octets than a 32-bit counter holds. Everything happens
// in network namespaces of the test's own; the window polls from inside one.
#include "FormFixture.h"
#include "MainFormUnit.h"
#include "TTabSet.h"
#include "TestNetwork.h"
#include "TrafficUnit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPushButton>

#include "TRzBitBtn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Interface index by name, as `ip -o link` lists them inside `ns`.
std::map<std::string, std::uint32_t> Links(const std::string& ns) {
    // An empty map comes back when popen fails, so a caller sees that as a namespace without
    // interfaces.
    std::map<std::string, std::uint32_t> links;
    FILE* pipe = popen(("ip -n " + ns + " -o link show").c_str(), "r");
    if (pipe == nullptr) {
        return links;
    }
    char line[2048];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        // "12: name@peer: <FLAGS> ..."
        std::istringstream fields(line);
        std::string index, name;
        fields >> index >> name;
        // A veth is listed with its peer, so "ch0x0a@ch0x0b:" is cut to "ch0x0a", while "lo:" only
        // loses its colon.
        name = name.substr(0, name.find_first_of("@:"));
        // The index field still ends in a colon; stoul stops there, so "12:" gives 12.
        links[name] = static_cast<std::uint32_t>(std::stoul(index));
    }
    pclose(pipe);
    return links;
}

// Runs the lines as one `ip -batch` inside `ns`; true when every line worked.
bool IpBatch(const std::string& ns, const std::vector<std::string>& lines) {
    char path[] = "/tmp/ostrel-batch-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    // Only the unique name mkstemp made is wanted; the stream below opens the file again by that
    // name.
    close(fd);
    {
        // The inner scope closes the stream, and so flushes it, before ip reads the file.
        std::ofstream file(path);
        for (const std::string& line : lines) {
            file << line << '\n';
        }
    }
    const int status = TestNetwork::Ip("-n " + ns + " -batch " + path);
    std::remove(path);
    return status == 0;
}

// At most one record per index, and CurrentTraffic the selected tab's.
void ExpectConsistent(const TMainForm& form) {
    // insert() reports false in `second` for an index already in the set, which is how a duplicate
    // record shows up.
    std::set<std::uint32_t> indexes;
    for (int i = 0; i < form.TrafficTabs->Count(); ++i) {
        EXPECT_TRUE(indexes.insert(form.TrafficTabs->Object(i)->InterfaceIndex).second)
            << "two records for interface " << form.TrafficTabs->Object(i)->InterfaceIndex;
    }
    EXPECT_TRUE(CurrentTraffic == nullptr ||
                CurrentTraffic == form.TrafficTabs->Object(form.TrafficTabs->TabIndex()));
}

// The churn thread stops at a checkpoint until the window's thread has
// looked; the window's thread keeps polling in between.
class TCheckpoints {
public:
    // Called by the churn thread. It publishes the checkpoint and sleeps until Release sets it
    // back to 0; the predicate keeps a spurious wakeup from letting it through early. Zero means
    // that nobody is waiting, so a checkpoint must have a nonzero number.
    void Reach(int checkpoint) {
        std::unique_lock lock(mutex_);
        reached_ = checkpoint;
        changed_.wait(lock, [this] { return reached_ == 0; });
    }
    // Returns at once, with 0 when the churn thread is not waiting, so the window's thread can go
    // on polling instead of blocking here.
    int Reached() {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            reached_ = 0;
        }
        // Notified after the lock is dropped, so the woken thread does not run straight into a
        // mutex that is still held.
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reached_ = 0;
};

// Numbered from 1 because TCheckpoints uses 0 for "no checkpoint reached".
enum { kCreated = 1, kChanged, kDeleted };

// Both counts end up in octets of the addresses made below, the round as the third and the pair
// plus one as the fourth, so they must stay within what an octet holds.
constexpr int kRounds = 10;
constexpr int kPairsPerRound = 20; // half made while the window polls, half while it waits

// Round 3, pair 7, side 'a' gives "ch3x7a"; side 'r' is the name an 'a' end gets when it is
// renamed. Linux allows 15 characters in an interface name, which limits how far this pattern can
// grow. The round in the name keeps one round's links apart from the next one's.
std::string End(int round, int pair, char side) {
    return "ch" + std::to_string(round) + "x" + std::to_string(pair) + side;
}

std::string Address(int round, int pair) {
    return "10.214." + std::to_string(round) + "." + std::to_string(pair + 1);
}

// Takes the half-open range [from, to), so the calls for 0 to 10 and 10 to 20 make a whole round
// without overlap. Only the 'a' end gets an address. Both ends are set up because a veth has
// carrier only when its peer is up too.
std::vector<std::string> AddPairs(int round, int from, int to) {
    std::vector<std::string> lines;
    for (int pair = from; pair < to; ++pair) {
        const std::string a = End(round, pair, 'a');
        const std::string b = End(round, pair, 'b');
        lines.push_back("link add " + a + " type veth peer name " + b);
        lines.push_back("addr add " + Address(round, pair) + "/32 dev " + a);
        lines.push_back("link set " + a + " up");
        lines.push_back("link set " + b + " up");
    }
    return lines;
}

TEST(WindowOnTheKernel, KeepsItsRecordsRightWhileInterfacesChurn) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    // Entered before the form is built, so that its passes see the interfaces of nsA, and
    // destroyed after the form because it is declared first.
    TestNetwork::Enter inA(network.nsA);
    TMainForm form;
    form.PollInterfaces();
    // The interfaces there before the churn. The number of tabs has to come back to this after
    // each round's removals and at the end.
    const std::size_t standing = Links(network.nsA).size();
    ASSERT_EQ(static_cast<std::size_t>(form.TrafficTabs->Count()), standing);

    TCheckpoints checkpoints;
    std::atomic<bool> finished{false};
    // Failures are counted in the churn thread and checked once it has been joined, so a failed
    // batch does not stop the rounds and leave the window's loop without its checkpoints.
    std::atomic<int> failedBatches{0};
    // The rounds run in a thread of their own, against the window's polling.
    std::thread churn([&] {
        for (int round = 0; round < kRounds; ++round) {
            if (!IpBatch(network.nsA, AddPairs(round, 0, kPairsPerRound / 2))) {
                ++failedBatches;
            }
            checkpoints.Reach(kCreated);
            std::vector<std::string> lines;
            for (int pair = 0; pair < kPairsPerRound; ++pair) {
                const std::string a = End(round, pair, 'a');
                // Each round spreads its 20 pairs evenly over four kinds of change, five pairs to
                // each: pairs 0, 4, 8, 12 and 16 are renamed, 1, 5, 9, 13 and 17 lose their
                // address, and so on.
                switch (pair % 4) {
                case 0: // renamed: a new name, the same index
                    // The link goes down first because a kernel may refuse to rename an interface
                    // that is up.
                    lines.push_back("link set " + a + " down");
                    lines.push_back("link set " + a + " name " + End(round, pair, 'r'));
                    lines.push_back("link set " + End(round, pair, 'r') + " up");
                    break;
                case 1:
                    lines.push_back("addr del " + Address(round, pair) + "/32 dev " + a);
                    break;
                case 2:
                    lines.push_back("addr add 10.215." + std::to_string(round) + "." +
                                    std::to_string(pair + 1) + "/32 dev " + a);
                    break;
                default:
                    lines.push_back("link set " + a + " down");
                    lines.push_back("link set " + a + " up");
                    break;
                }
            }
            if (!IpBatch(network.nsA, lines)) {
                ++failedBatches;
            }
            checkpoints.Reach(kChanged);
            // Pairs divisible by four were renamed in the batch before, so they have to be deleted
            // under their 'r' name: in round 0, pair 4 goes as "ch0x4r" and pair 5 as "ch0x5a".
            lines.clear();
            for (int pair = 0; pair < kPairsPerRound; ++pair) {
                // Deleting either end deletes the pair.
                lines.push_back("link del " + End(round, pair, pair % 4 == 0 ? 'r' : 'a'));
            }
            if (!IpBatch(network.nsA, lines)) {
                ++failedBatches;
            }
            checkpoints.Reach(kDeleted);
        }
        // Set only after the last Reach has returned, which means the last look is over; the
        // polling loop can therefore end without missing a checkpoint.
        finished = true;
    });

    // The records seen at kCreated, keyed by interface index because names change within the
    // round. The later checkpoints look the same indexes up again.
    std::map<std::uint32_t, const TTraffic*> roundRecords;
    int round = 0;
    int polls = 0;
    int removed = 0;
    // Runs on the window's thread while the churn thread is held in Reach, so nothing else changes
    // the links between the pass and the checks. A failed ASSERT leaves only this lambda; the loop
    // below still calls Release, and the churn thread does not hang.
    const auto look = [&](int checkpoint) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", checkpoint " << checkpoint);
        form.PollInterfaces();
        ExpectConsistent(form);
        if (checkpoint == kCreated) {
            // The second half while the window waits: their records are made
            // after their addresses were added.
            EXPECT_TRUE(IpBatch(network.nsA, AddPairs(round, kPairsPerRound / 2, kPairsPerRound)));
            form.PollInterfaces();
            std::map<std::string, std::uint32_t> links = Links(network.nsA);
            roundRecords.clear();
            for (int pair = 0; pair < kPairsPerRound; ++pair) {
                for (const char side : {'a', 'b'}) {
                    // A name missing from the map yields index 0, which Linux gives to no
                    // interface, so a link that was not made fails at the tab lookup.
                    const std::uint32_t index = links[End(round, pair, side)];
                    const int tab = TabOf(form, index);
                    ASSERT_NE(tab, -1) << End(round, pair, side) << " has a tab";
                    const TTraffic* record = form.TrafficTabs->Object(tab);
                    EXPECT_TRUE(record->Connected);
                    roundRecords[index] = record;
                    // Only the second half has a predictable caption: a pass may have met a
                    // first-half link between its "link add" and its "addr add".
                    if (side == 'a' && pair >= kPairsPerRound / 2) {
                        char caption[32];
                        // Octets are padded with spaces to three places: round 3, pair 12 is
                        // expected as " 10.214.  3. 13".
                        std::snprintf(caption, sizeof caption, " 10.214.%3d.%3d", round, pair + 1);
                        EXPECT_EQ(record->IPAddress, caption);
                    }
                }
            }
        } else if (checkpoint == kChanged) {
            // Renamed, readdressed, down and up: all the same interfaces.
            for (const auto& [index, record] : roundRecords) {
                const int tab = TabOf(form, index);
                ASSERT_NE(tab, -1);
                // Comparing pointers shows that the record itself was kept, not replaced by a new
                // one with the same index.
                EXPECT_EQ(form.TrafficTabs->Object(tab), record);
                EXPECT_TRUE(record->Connected) << record->Description;
            }
        } else {
            for (const auto& [index, record] : roundRecords) {
                // Looked up afresh for each index, since every removal can shift the tabs behind
                // it.
                const int tab = TabOf(form, index);
                ASSERT_NE(tab, -1);
                EXPECT_FALSE(form.TrafficTabs->Object(tab)->Connected) << record->Description;
                // The user removes the vanished interface.
                form.TrafficTabs->SetTabIndex(tab);
                form.RemoveInactiveButton->click();
                EXPECT_EQ(TabOf(form, index), -1);
                ++removed;
            }
            EXPECT_EQ(static_cast<std::size_t>(form.TrafficTabs->Count()), standing);
            ++round;
        }
    };
    while (!finished) {
        form.PollInterfaces();
        ++polls;
        if (const int checkpoint = checkpoints.Reached(); checkpoint != 0) {
            look(checkpoint);
            // Released only after the look; earlier, the next batch would change the links while
            // they were being compared.
            checkpoints.Release();
        }
    }
    churn.join();
    form.PollInterfaces();
    ExpectConsistent(form);

    EXPECT_EQ(failedBatches, 0);
    EXPECT_EQ(round, kRounds);
    // 10 rounds of 20 pairs with two ends each make 400 removals.
    EXPECT_EQ(removed, kRounds * kPairsPerRound * 2);
    EXPECT_EQ(static_cast<std::size_t>(form.TrafficTabs->Count()), standing);
    for (int i = 0; i < form.TrafficTabs->Count(); ++i) {
        EXPECT_TRUE(form.TrafficTabs->Object(i)->Connected);
    }
    std::cout << kRounds * kPairsPerRound << " veth pairs made and deleted over " << polls
              << " passes\n";
}

// Octets through one socket in each direction, paced so that the window
// polls at least once per `pace` octets.
class TStream {
public:
    TStream(std::string receiverNs, std::string senderNs, std::string address, std::uint16_t port)
        : receiverNs_(std::move(receiverNs)), senderNs_(std::move(senderNs)),
          address_(std::move(address)), port_(port) {}

    // The listener is already listening before the sender's thread exists, so connect cannot come
    // too early. `polls` is held by reference and must outlive the sender, and its owner must keep
    // raising it until Join has returned, because the sender waits on it without a time limit.
    void Start(std::uint64_t octets, std::uint64_t pace, const std::atomic<int>& polls) {
        int listener = -1;
        {
            // A socket stays in the network namespace it was created in, so only socket() needs
            // the scope; bind here and accept in the receiver's thread work from elsewhere.
            TestNetwork::Enter in(receiverNs_);
            listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        }
        const int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Neither end waits for ever on a peer that never came.
        const timeval patience{10, 0};
        // On a listening socket this timeout bounds accept as well, so the receiver gives up after
        // ten seconds if no sender connects.
        setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        const sockaddr_in at = Socket();
        if (bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            listen(listener, 1) != 0) {
            close(listener);
            failed_ = true;
            return;
        }
        receiver_ = std::thread([this, listener, patience] {
            const int connection = accept(listener, nullptr, nullptr);
            close(listener);
            if (connection < 0) {
                failed_ = true;
                return;
            }
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            std::vector<char> buffer(1 << 20);
            for (;;) {
                const ssize_t n = recv(connection, buffer.data(), buffer.size(), 0);
                // Zero is the sender's close and a negative value a timeout or an error. Both end
                // the loop alike; a stream cut short shows in Received(), not in Failed().
                if (n <= 0) {
                    break;
                }
                received_ += static_cast<std::uint64_t>(n);
            }
            close(connection);
        });
        sender_ = std::thread([this, octets, pace, &polls] {
            // The namespace belongs to the thread, so the sender enters its own without moving the
            // window's thread.
            TestNetwork::Enter in(senderNs_);
            const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in to = Socket();
            if (connect(connection, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                failed_ = true;
                close(connection);
                return;
            }
            std::vector<char> payload(1 << 20, 'o');
            std::uint64_t sent = 0;
            while (sent < octets && !failed_) {
                // Read before the chunk goes out. The next increment may come from a pass already
                // under way at this moment, so waiting for two guarantees one whole pass before
                // the following chunk. With a pace of 256 MiB, at most two chunks, 512 MiB, lie
                // between passes, far below the 4 GiB at which a 32-bit counter wraps.
                const int pollsBefore = polls;
                const std::uint64_t chunkEnd = std::min(octets, sent + pace);
                while (sent < chunkEnd) {
                    const std::size_t size = static_cast<std::size_t>(
                        std::min<std::uint64_t>(payload.size(), chunkEnd - sent));
                    // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE
                    // would end the whole test program. A send may take less than `size`, so
                    // `sent` grows by what was accepted.
                    const ssize_t n = send(connection, payload.data(), size, MSG_NOSIGNAL);
                    if (n <= 0) {
                        failed_ = true;
                        break;
                    }
                    sent += static_cast<std::uint64_t>(n);
                }
                // A whole pass must begin after this chunk went out.
                while (polls < pollsBefore + 2) {
                    std::this_thread::yield();
                }
            }
            close(connection);
        });
    }

    // The sender comes first, since its close is what ends the receiver's loop. The joinable
    // checks cover a Start that failed before making any thread. After a successful Start this
    // must run before the object goes away, because destroying a running std::thread terminates
    // the program.
    void Join() {
        if (sender_.joinable()) {
            sender_.join();
        }
        if (receiver_.joinable()) {
            receiver_.join();
        }
    }
    bool Failed() const { return failed_; }
    std::uint64_t Received() const { return received_; }

private:
    sockaddr_in Socket() const {
        sockaddr_in socketAddress{};
        socketAddress.sin_family = AF_INET;
        socketAddress.sin_port = htons(port_);
        inet_pton(AF_INET, address_.c_str(), &socketAddress.sin_addr);
        return socketAddress;
    }

    std::string receiverNs_, senderNs_, address_;
    std::uint16_t port_;
    std::thread receiver_, sender_;
    // Either thread may set this while the sender's loop and the test read it, hence atomic; a
    // failed accept also stops the sender at its next chunk.
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> received_{0};
};

TEST(WindowOnTheKernel, TotalsEqualTheKernelsSixtyFourBitCountersAcrossWraps) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    // The largest frames veth takes: fewer packets for the same octets.
    ASSERT_EQ(TestNetwork::Ip("-n " + network.nsA + " link set " + network.ifA + " mtu 65535"), 0);
    ASSERT_EQ(TestNetwork::Ip("-n " + network.nsB + " link set " + network.ifB + " mtu 65535"), 0);
    const std::uint32_t index = network.IfIndex(network.nsA, network.ifA);

    TestNetwork::Enter inA(network.nsA);
    TMainForm form;
    form.PollInterfaces();
    const int tab = TabOf(form, index);
    ASSERT_NE(tab, -1);
    form.TrafficTabs->SetTabIndex(tab);
    const TTraffic* record = form.TrafficTabs->Object(tab);

    // The kernel's counters around a pass, read until nothing moved during
    // it: the record then took exactly those values.
    struct TCounters {
        std::uint64_t rx, tx, totalIn, totalOut;
    };
    // The kernel's counters only grow, so equal readings before and after the pass mean that
    // nothing moved in between. It tries up to 100 times, 50 ms apart, and then records a failure
    // and returns zeros.
    const auto settled = [&] {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::uint64_t rx = network.Counter(network.nsA, network.ifA, "rx_bytes");
            const std::uint64_t tx = network.Counter(network.nsA, network.ifA, "tx_bytes");
            form.PollInterfaces();
            if (rx == network.Counter(network.nsA, network.ifA, "rx_bytes") &&
                tx == network.Counter(network.nsA, network.ifA, "tx_bytes")) {
                return TCounters{rx, tx, record->TotalIn, record->TotalOut};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the counters never stood still";
        return TCounters{};
    };
    // Later checks compare growth since this point, so the record's totals need not start out
    // equal to the kernel's counters.
    const TCounters before = settled();

    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    // Each way; past two multiples of 4 GiB, so every counter wraps twice.
    const std::uint64_t octets = 17 * kGiB / 2;
    std::atomic<int> polls{0};
    // Named as seen from nsA: inbound is received there and raises rx_bytes of ifA, outbound is
    // sent from there and raises tx_bytes.
    TStream inbound(network.nsA, network.nsB, network.addressA, 42001);
    TStream outbound(network.nsB, network.nsA, network.addressB, 42002);
    inbound.Start(octets, kGiB / 4, polls);
    outbound.Start(octets, kGiB / 4, polls);
    std::atomic<bool> done{false};
    // Joining needs a thread of its own: the senders wait for passes, and only this test's thread
    // makes them. Joining here directly would block both sides for ever.
    std::thread joiner([&] {
        inbound.Join();
        outbound.Join();
        done = true;
    });
    while (!done) {
        form.PollInterfaces();
        ++polls;
    }
    joiner.join();
    ASSERT_FALSE(inbound.Failed());
    ASSERT_FALSE(outbound.Failed());
    EXPECT_EQ(inbound.Received(), octets);
    EXPECT_EQ(outbound.Received(), octets);

    const TCounters after = settled();
    const std::uint64_t rx = after.rx - before.rx;
    const std::uint64_t tx = after.tx - before.tx;
    // Counts the multiples of 2^32 crossed: from 3 GiB to 11.5 GiB the upper halves are 0 and 2,
    // so two wraps.
    const auto wraps = [](std::uint64_t from, std::uint64_t to) {
        return (to >> 32) - (from >> 32);
    };
    std::cout << "moved " << rx << " octets in and " << tx << " out over " << polls.load()
              << " passes; 32-bit wraps: " << wraps(before.rx, after.rx) << " in, "
              << wraps(before.tx, after.tx) << " out\n";
    // Strictly greater, because the interface also counts packet headers and the acknowledgements
    // of the opposite stream.
    EXPECT_GT(rx, octets);
    EXPECT_GT(tx, octets);
    EXPECT_GE(wraps(before.rx, after.rx), 2u);
    EXPECT_GE(wraps(before.tx, after.tx), 2u);
    EXPECT_EQ(after.totalIn - before.totalIn, rx);
    EXPECT_EQ(after.totalOut - before.totalOut, tx);
    EXPECT_TRUE(record->Connected);

    // More than 4 GiB while the record is frozen: the first pass after
    // UnFreeze takes the whole span in, to the octet.
    form.BTNFreeze->click();
    ASSERT_FALSE(record->Running);
    // A difference taken in 32 bits would lose 4 GiB of this and show little more than 1 GiB.
    const std::uint64_t frozenOctets = 5 * kGiB;
    TStream frozenIn(network.nsA, network.nsB, network.addressA, 42003);
    std::atomic<int> frozenPolls{0};
    frozenIn.Start(frozenOctets, kGiB / 4, frozenPolls);
    std::atomic<bool> frozenDone{false};
    std::thread frozenJoiner([&] {
        frozenIn.Join();
        frozenDone = true;
    });
    // Passes go on while the record is frozen, both to show that they leave its total alone and
    // because the sender is still paced by them.
    while (!frozenDone) {
        form.PollInterfaces();
        ++frozenPolls;
    }
    frozenJoiner.join();
    ASSERT_FALSE(frozenIn.Failed());
    EXPECT_EQ(record->TotalIn - before.totalIn, rx) << "frozen: the total stands still";
    form.BTNUnFreeze->click();
    const TCounters thawed = settled();
    EXPECT_GT(thawed.rx - after.rx, frozenOctets);
    EXPECT_EQ(thawed.totalIn - after.totalIn, thawed.rx - after.rx);
    // Little is sent outwards in this span, mainly acknowledgements, yet they too must be made up
    // exactly.
    EXPECT_EQ(thawed.totalOut - after.totalOut, thawed.tx - after.tx);
}

} // namespace
