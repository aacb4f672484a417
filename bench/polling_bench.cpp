// What one polling pass costs against the kernel's own floor, at 1 to 4000
// real interfaces in a network namespace of the benchmark's own, and what
// the accounting alone costs over scripted tables of the same size.
//
//   a  floor          an rtnetlink link dump and a dump of every address
//                     (IPv4 and IPv6) on one open socket, every message
//                     walked, nothing copied
//   b  read           ReadInterfaceTable2 + ReadAddressTable +
//                     ReadUnicastAddressTable, as a steady pass calls them
//   b' read, cold     the same after a link and an address change, so that
//                     neither table can come from what the last read kept
//   c  steady pass    PollInterfaces over a window that already holds a
//                     record for every interface (display refresh included)
//   c+ with paint     c followed by the events it leaves (the repaint)
//   h  history page   c+ with the history page in front: its graph repainted
//   d  first pass     PollInterfaces that makes every record and tab, after
//                     a link and an address change
//   d+ with paint     d followed by the events it leaves (paint)
//   cs, ds            c and d over scripted tables: the accounting alone
//   t  tab strip      N tabs appended to the strip in one update, its
//                     layout included: the strip's part of d
//   t1 one more tab   one tab appended to a shown strip of N, as a pass
//                     with one new interface appends it (layout included,
//                     the repaint not)
//   w  one tab width  measuring one caption, the unit of a tab's work
//
// Times are CPU time of the benchmark's thread (kernel work for its system
// calls included), which other load on the machine disturbs less than wall
// time. Every figure is also given as a ratio to a of the same size and run;
// the summary at the end prints them as a table. Run as root:
//   bench_polling [--sizes=1,10,100,1000,4000] [--usage=off] [--benchmark_repetitions=3]
//                 [--heap=default]
#include "BenchNetwork.h"
#include "DataFolder.h"
#include "HeapPolicy.h"
#include "IPHelper.h"
#include "MainFormUnit.h"
#include "TPageControl.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- the floor

// A bare rtnetlink dumper: one socket kept open, the request our backend
// sends, every datagram received and its messages walked up to NLMSG_DONE.
class TRawDumper {
public:
    TRawDumper() {
        fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            throw std::runtime_error("netlink socket for the floor");
        }
    }
    ~TRawDumper() { close(fd_); }
    TRawDumper(const TRawDumper&) = delete;
    TRawDumper& operator=(const TRawDumper&) = delete;

    // Messages received, or -1.
    int Dump(std::uint16_t type, std::uint8_t family) {
        struct {
            nlmsghdr header;
            union {
                ifinfomsg link;
                ifaddrmsg address;
            };
        } request{};
        const std::size_t familySize = type == RTM_GETLINK ? sizeof(ifinfomsg) : sizeof(ifaddrmsg);
        request.header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(familySize));
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = ++sequence_;
        if (type == RTM_GETLINK) {
            request.link.ifi_family = family;
        } else {
            request.address.ifa_family = family;
        }
        if (send(fd_, &request, request.header.nlmsg_len, 0) < 0) {
            return -1;
        }
        int messages = 0;
        for (;;) {
            const ssize_t received = recv(fd_, buffer_.data(), buffer_.size() * 4, 0);
            if (received <= 0) {
                return -1;
            }
            auto length = static_cast<unsigned>(received);
            for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer_.data());
                 NLMSG_OK(message, length); message = NLMSG_NEXT(message, length)) {
                if (message->nlmsg_type == NLMSG_DONE) {
                    return messages;
                }
                if (message->nlmsg_type == NLMSG_ERROR) {
                    return -1;
                }
                ++messages;
            }
        }
    }

private:
    int fd_ = -1;
    std::uint32_t sequence_ = 1;
    std::vector<std::uint32_t> buffer_ = std::vector<std::uint32_t>(64 * 1024 / 4);
};

// ------------------------------------------------------------ shared state

struct TState {
    std::unique_ptr<TBenchNetwork> network;
    std::unique_ptr<TRawDumper> floor;
    std::unique_ptr<TMainForm> form;
};

TState& State() {
    static TState state;
    return state;
}

TBenchNetwork& Network(int links) {
    State().network->Resize(links);
    return *State().network;
}

TMainForm& Form() {
    TState& state = State();
    if (!state.form) {
        state.form = std::make_unique<TMainForm>();
        state.form->show();
        // Passes are run by hand; the window's own timer must not add any.
        state.form->Timer->stop();
        QCoreApplication::processEvents();
    }
    return *state.form;
}

// Frees every record and tab, as the display clearing does.
void EmptyForm(TMainForm& form) {
    form.Timer->stop();
    CurrentTraffic = nullptr;
    form.ClearDisplay();
    QCoreApplication::processEvents();
}

// Scripted tables of `links` rows, every other one addressed, answering in
// the platform's size protocol; the address table is kept sorted.
class TScriptedPlatform {
public:
    explicit TScriptedPlatform(int links) {
        for (int i = 0; i < links; ++i) {
            MIB_IFROW row{};
            row.dwIndex = static_cast<DWORD>(i + 1);
            row.dwSpeed = 1'000'000'000;
            row.dwPhysAddrLen = 6;
            row.bPhysAddr[0] = 0x02;
            row.bPhysAddr[4] = static_cast<BYTE>(i >> 8);
            row.bPhysAddr[5] = static_cast<BYTE>(i);
            const std::string name = "ob" + std::to_string(i);
            std::memcpy(row.bDescr, name.data(), name.size());
            row.dwDescrLen = static_cast<DWORD>(name.size() + 1);
            interfaces_.push_back(row);
            MIB_IF_ROW2 wide{};
            wide.InterfaceIndex = row.dwIndex;
            wide.ReceiveLinkSpeed = wide.TransmitLinkSpeed = row.dwSpeed;
            wide_.push_back(wide);
            if (i % 2 == 0) {
                MIB_IPADDRROW address{};
                address.dwAddr = htonl(0x0AC90000u + static_cast<std::uint32_t>(i));
                address.dwIndex = row.dwIndex;
                addresses_.push_back(address);
            }
        }
        TIpHelperPlatform scripted;
        scripted.GetIfTable = [this](PMIB_IFTABLE table, ULONG* size, BOOL) {
            return Answer(table, size, interfaces_);
        };
        scripted.GetIfTable2 = [this](PMIB_IF_TABLE2* table) -> DWORD {
            Tick();
            constexpr std::size_t rowsAt = offsetof(MIB_IF_TABLE2, Table);
            auto* block = new std::byte[rowsAt + wide_.size() * sizeof(MIB_IF_ROW2)];
            const auto count = static_cast<ULONG>(wide_.size());
            std::memcpy(block, &count, sizeof count);
            std::memcpy(block + rowsAt, wide_.data(), wide_.size() * sizeof(MIB_IF_ROW2));
            *table = reinterpret_cast<PMIB_IF_TABLE2>(block);
            return NO_ERROR;
        };
        scripted.FreeMibTable = [](void* memory) { delete[] static_cast<std::byte*>(memory); };
        scripted.GetIpAddrTable = [this](PMIB_IPADDRTABLE table, ULONG* size, BOOL) {
            return Answer(table, size, addresses_);
        };
        scope_.emplace(std::move(scripted));
    }
    TScriptedPlatform(const TScriptedPlatform&) = delete;
    TScriptedPlatform& operator=(const TScriptedPlatform&) = delete;

private:
    // Traffic on every interface between two reads, as the kernel's counters
    // would move, so that every record has figures to work out.
    void Tick() {
        ++ticks_;
        for (MIB_IF_ROW2& row : wide_) {
            row.InOctets += 1500 + ((row.InterfaceIndex + ticks_) & 0xFF);
            row.OutOctets += 400;
        }
    }

    template <typename Table, typename Row>
    static DWORD Answer(Table* table, ULONG* size, const std::vector<Row>& rows) {
        const auto needed = static_cast<ULONG>(sizeof(DWORD) + rows.size() * sizeof(Row));
        if (table == nullptr || *size < needed) {
            *size = needed;
            return ERROR_INSUFFICIENT_BUFFER;
        }
        table->dwNumEntries = static_cast<DWORD>(rows.size());
        std::memcpy(reinterpret_cast<unsigned char*>(table) + sizeof(DWORD), rows.data(),
                    rows.size() * sizeof(Row));
        return NO_ERROR;
    }

    std::vector<MIB_IFROW> interfaces_;
    std::vector<MIB_IF_ROW2> wide_;
    std::vector<MIB_IPADDRROW> addresses_;
    std::uint32_t ticks_ = 0;
    std::optional<TIpHelperPlatformScope> scope_;
};

// ----------------------------------------------------------- benchmarks

void Floor(benchmark::State& state, int links) {
    Network(links);
    TRawDumper& dumper = *State().floor;
    int messages = 0;
    for (auto _ : state) {
        // Every address, both families: what the pass's two address readers
        // together need of the kernel.
        messages = dumper.Dump(RTM_GETLINK, AF_UNSPEC) + dumper.Dump(RTM_GETADDR, AF_UNSPEC);
        benchmark::DoNotOptimize(messages);
    }
    state.counters["messages"] = messages;
}

void Read(benchmark::State& state, int links, bool cold) {
    TBenchNetwork& network = Network(links);
    std::size_t interfaces = 0;
    std::size_t addresses = 0;
    std::size_t unicast = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            network.AnnounceChanges();
            state.ResumeTiming();
        }
        TMIBIfRow2Array interfaceRows;
        ReadInterfaceTable2(interfaceRows);
        TMibIPAddrArray addressRows;
        ReadAddressTable(addressRows);
        TMibUnicastAddressArray unicastRows;
        ReadUnicastAddressTable(unicastRows);
        interfaces = interfaceRows.size();
        addresses = addressRows.size();
        unicast = unicastRows.size();
        benchmark::DoNotOptimize(interfaceRows.data());
        benchmark::DoNotOptimize(addressRows.data());
        benchmark::DoNotOptimize(unicastRows.data());
    }
    if (interfaces != static_cast<std::size_t>(links) ||
        addresses != static_cast<std::size_t>(network.AddressedLinks()) || unicast < addresses) {
        state.SkipWithError("the readers did not list the namespace's links and addresses");
    }
    state.counters["rows"] = static_cast<double>(interfaces + addresses + unicast);
}

void ShowPage(TMainForm& form, TTabSheet* page) {
    form.pc->SetActivePage(page);
    form.pcChange(form.pc);
    QCoreApplication::processEvents();
}

void SteadyPass(benchmark::State& state, int links, bool paint, bool scripted,
                bool historyPage = false) {
    std::optional<TScriptedPlatform> script;
    if (scripted) {
        script.emplace(links);
    } else {
        Network(links);
    }
    TMainForm& form = Form();
    EmptyForm(form);
    form.PollInterfaces();
    form.PollInterfaces();
    if (historyPage) {
        ShowPage(form, form.tsHistory);
    }
    QCoreApplication::processEvents();
    for (auto _ : state) {
        form.PollInterfaces();
        if (paint) {
            QCoreApplication::processEvents();
        }
    }
    if (form.TrafficTabs->Count() != links) {
        state.SkipWithError("the window does not hold one record per interface");
    }
    state.counters["tabs"] = form.TrafficTabs->Count();
    if (historyPage) {
        ShowPage(form, form.tsTraffic);
    }
    EmptyForm(form);
}

void FirstPass(benchmark::State& state, int links, bool paint, bool scripted) {
    std::optional<TScriptedPlatform> script;
    if (scripted) {
        script.emplace(links);
    }
    TBenchNetwork* network = scripted ? nullptr : &Network(links);
    TMainForm& form = Form();
    for (auto _ : state) {
        state.PauseTiming();
        EmptyForm(form);
        if (network != nullptr) {
            // A window that starts has no tables kept from before.
            network->AnnounceChanges();
        }
        state.ResumeTiming();
        form.PollInterfaces();
        if (paint) {
            QCoreApplication::processEvents();
        }
    }
    if (form.TrafficTabs->Count() != links) {
        state.SkipWithError("the first pass did not make one record per interface");
    }
    state.counters["tabs"] = form.TrafficTabs->Count();
    EmptyForm(form);
}

// Captions as the window gives them: every other interface has an address.
std::vector<QString> Captions(int links) {
    std::vector<QString> captions;
    for (int i = 0; i < links; ++i) {
        captions.push_back(i % 2 == 0 ? QString::fromStdString(IPv4Text(htonl(0x0AC90000u + i)))
                                      : QStringLiteral("!not_found!"));
    }
    return captions;
}

// The strip alone: N tabs appended in one update, view included, as the
// first pass appends them.
void AppendTabs(benchmark::State& state, int links) {
    TMainForm& form = Form();
    EmptyForm(form);
    TTabSet& tabs = *form.TrafficTabs;
    const std::vector<QString> captions = Captions(links);
    for (auto _ : state) {
        state.PauseTiming();
        tabs.Clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        tabs.BeginUpdate();
        for (const QString& caption : captions) {
            tabs.Add(caption, nullptr);
        }
        tabs.EndUpdate();
    }
    tabs.Clear();
    state.counters["tabs"] = links;
}

// One tab appended to a shown strip of `links` tabs, and taken away again
// outside the timing.
void AppendOneTab(benchmark::State& state, int links) {
    TMainForm& form = Form();
    EmptyForm(form);
    TTabSet& tabs = *form.TrafficTabs;
    tabs.BeginUpdate();
    for (const QString& caption : Captions(links)) {
        tabs.Add(caption, nullptr);
    }
    // Selected as the window selects, without the window's handler, which
    // would empty a strip whose tabs hold no records.
    const TTabSet::TTabChangeEvent handler = tabs.OnChange;
    tabs.OnChange = nullptr;
    tabs.SetTabIndex(0);
    tabs.EndUpdate();
    QCoreApplication::processEvents();
    const QString caption = QStringLiteral("10.201.255.254");
    for (auto _ : state) {
        tabs.BeginUpdate();
        tabs.Add(caption, nullptr);
        tabs.SetTabHint(tabs.Count() - 1, caption);
        tabs.EndUpdate();
        state.PauseTiming();
        tabs.Delete(tabs.Count() - 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (tabs.Count() != links) {
        state.SkipWithError("the strip did not keep its tabs");
    }
    tabs.Clear();
    tabs.OnChange = handler;
}

// Measuring one caption in the strip's font: what a tab costs at least.
void TabWidth(benchmark::State& state) {
    const QFontMetrics metrics(Form().TrafficTabs->font());
    const std::vector<QString> captions = Captions(16);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(metrics.horizontalAdvance(captions[i++ % captions.size()]));
    }
}

// ------------------------------------------------------------- summary

const char* const kKinds[] = {"a_floor",           "b_read",         "b_read_cold",
                              "c_steady",          "c_steady_paint", "h_history_paint",
                              "d_first",           "d_first_paint",  "cs_steady_scripted",
                              "ds_first_scripted", "t_tab_strip",    "t1_one_more_tab"};

struct TFigure {
    double seconds = 0;
    bool failed = false;
};

// Prints the console report as usual and keeps every figure for the summary:
// the median when repetitions are asked for, else the one run.
class TSummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            TFigure figure;
            figure.failed = run.error_occurred;
            figure.seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                single_[name] = figure;
            } else if (run.aggregate_name == "median") {
                median_[name] = figure;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<TFigure> Find(const std::string& kind, int links) const {
        return Find(kind + "/" + std::to_string(links));
    }
    std::optional<TFigure> Find(const std::string& name) const {
        for (const auto* figures : {&median_, &single_}) {
            const auto found = figures->find(name);
            if (found != figures->end()) {
                return found->second;
            }
        }
        return std::nullopt;
    }

private:
    std::map<std::string, TFigure> single_;
    std::map<std::string, TFigure> median_;
};

std::string Time(double seconds) {
    char text[32];
    if (seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
    } else if (seconds < 1) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    }
    return text;
}

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

void PrintSummary(const TSummaryReporter& reporter, const std::vector<int>& sizes) {
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    utsname system{};
    uname(&system);
    std::printf("\nSummary (%s; %ld cores, %s; Linux %s). Each cell: time per pass, and its "
                "ratio to a.\n\n",
                date, sysconf(_SC_NPROCESSORS_ONLN), CpuModel().c_str(), system.release);

    const char* const headers[] = {"a floor",     "b read",      "b' read cold", "c steady",
                                   "c+ paint",    "h history",   "d first",      "d+ paint",
                                   "cs scripted", "ds scripted", "t tab strip",  "t1 one more tab"};
    std::printf("| N |");
    for (const char* header : headers) {
        std::printf(" %s |", header);
    }
    std::printf("\n|---:|");
    for (std::size_t i = 0; i < std::size(headers); ++i) {
        std::printf("---:|");
    }
    std::printf("\n");
    for (const int links : sizes) {
        const std::optional<TFigure> floor = reporter.Find("a_floor", links);
        std::printf("| %d |", links);
        for (const char* kind : kKinds) {
            const std::optional<TFigure> figure = reporter.Find(kind, links);
            if (!figure) {
                std::printf(" – |");
            } else if (figure->failed) {
                std::printf(" failed |");
            } else if (!floor || floor->failed || std::string(kind) == "a_floor") {
                std::printf(" %s |", Time(figure->seconds).c_str());
            } else {
                std::printf(" %s (%.2f×) |", Time(figure->seconds).c_str(),
                            figure->seconds / floor->seconds);
            }
        }
        std::printf("\n");
    }

    const std::optional<TFigure> width = reporter.Find("w_tab_width");
    if (width && !width->failed) {
        std::printf("\nw, one tab width (a caption measured): %s\n", Time(width->seconds).c_str());
    }
    std::printf("\nGoals: b ≤ 1.5 a, c ≤ 1.3 b and d ≤ 5 b' at every N; t1 a few w at most.\n\n");
    std::printf("| N | b / a | c / b | d / b' | d / b | d+ / b | t1 / w |\n"
                "|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const int links : sizes) {
        const auto a = reporter.Find("a_floor", links);
        const auto b = reporter.Find("b_read", links);
        const auto c = reporter.Find("c_steady", links);
        const auto d = reporter.Find("d_first", links);
        const auto dPaint = reporter.Find("d_first_paint", links);
        const auto bCold = reporter.Find("b_read_cold", links);
        const auto oneMore = reporter.Find("t1_one_more_tab", links);
        const auto ratio = [](const std::optional<TFigure>& top,
                              const std::optional<TFigure>& bottom, double goal) {
            if (!top || !bottom || top->failed || bottom->failed) {
                return std::string("–");
            }
            const double value = top->seconds / bottom->seconds;
            char text[48];
            std::snprintf(text, sizeof text, "%.2f%s", value,
                          goal <= 0       ? ""
                          : value <= goal ? " ok"
                                          : " MISSED");
            return std::string(text);
        };
        std::printf("| %d | %s | %s | %s | %s | %s | %s |\n", links, ratio(b, a, 1.5).c_str(),
                    ratio(c, b, 1.3).c_str(), ratio(d, bCold, 5.0).c_str(), ratio(d, b, 0).c_str(),
                    ratio(dPaint, b, 0).c_str(), ratio(oneMore, width, 0).c_str());
    }
}

std::vector<int> ParseSizes(int& argc, char** argv) {
    std::vector<int> sizes = {1, 10, 100, 1000, 4000};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--sizes=", 0) != 0) {
            continue;
        }
        sizes.clear();
        std::stringstream list(argument.substr(8));
        for (std::string item; std::getline(list, item, ',');) {
            sizes.push_back(std::stoi(item));
        }
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        break;
    }
    return sizes;
}

bool TakeFlag(int& argc, char** argv, const std::string& flag) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == flag) {
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            return true;
        }
    }
    return false;
}

void Register(const std::vector<int>& sizes) {
    benchmark::RegisterBenchmark("w_tab_width", TabWidth)->Unit(benchmark::kMicrosecond);
    for (const int links : sizes) {
        const auto add = [links](const char* kind, auto&& body) {
            const std::string name = std::string(kind) + "/" + std::to_string(links);
            benchmark::RegisterBenchmark(name.c_str(), body)->Unit(benchmark::kMicrosecond);
        };
        add("a_floor", [links](benchmark::State& s) { Floor(s, links); });
        add("b_read", [links](benchmark::State& s) { Read(s, links, false); });
        add("b_read_cold", [links](benchmark::State& s) { Read(s, links, true); });
        add("c_steady", [links](benchmark::State& s) { SteadyPass(s, links, false, false); });
        add("c_steady_paint", [links](benchmark::State& s) { SteadyPass(s, links, true, false); });
        add("h_history_paint",
            [links](benchmark::State& s) { SteadyPass(s, links, true, false, true); });
        add("d_first", [links](benchmark::State& s) { FirstPass(s, links, false, false); });
        add("d_first_paint", [links](benchmark::State& s) { FirstPass(s, links, true, false); });
        add("cs_steady_scripted",
            [links](benchmark::State& s) { SteadyPass(s, links, false, true); });
        add("ds_first_scripted",
            [links](benchmark::State& s) { FirstPass(s, links, false, true); });
        add("t_tab_strip", [links](benchmark::State& s) { AppendTabs(s, links); });
        add("t1_one_more_tab", [links](benchmark::State& s) { AppendOneTab(s, links); });
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<int> sizes = ParseSizes(argc, argv);
    // The program's own heap policy, unless the C library's defaults are
    // asked for to see what it saves.
    if (!TakeFlag(argc, argv, "--heap=default")) {
        ApplyHeapPolicy();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The window as it starts for a new user: nothing hidden, nothing kept.
    const QTemporaryDir settings;
    qputenv("OSTREL_CONFIG_DIR", settings.path().toLocal8Bit());
    // Into the namespace before anything opens a socket: a netlink socket
    // answers for the namespace its creator was in.
    try {
        State().network = std::make_unique<TBenchNetwork>();
        State().floor = std::make_unique<TRawDumper>();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_polling: %s\n", failure.what());
        return 1;
    }
    // Usage is recorded into a folder of the run's own; without it, the
    // window records none, to see what recording costs a pass.
    const bool recordUsage = !TakeFlag(argc, argv, "--usage=off");
    QApplication application(argc, argv);
    const QTemporaryDir usageFolder;
    const TDataFolderScope dataFolder(recordUsage ? usageFolder.path() : QString());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Register(sizes);
    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter, sizes);
    State().form.reset();
    State().floor.reset();
    State().network.reset();
    benchmark::Shutdown();
    return 0;
}
