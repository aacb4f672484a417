/*
 * Turns stored usage into CSV, JSON or OpenMetrics text. WriteUsageExport first resolves the
 * wanted interfaces into a TSelection, then gives one writer the selection and a TBufferedOut,
 * whose destructor writes out the rest. The CSV and JSON writers get their rows through
 * ForEachRow, which reads days, hours or month periods in the order asked for and calls back once
 * per row; the OpenMetrics writer works from OverviewOf instead. Rows point at their interface
 * inside the selection, so the selection must stay in place and unchanged until the writer is
 * done. The text functions at the end escape names for JSON and OpenMetrics.
 */
#include "UsageExport.h"

#include "UsageCsv.h"
#include "UsageOverview.h"
#include "UsageStore.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <ostream>
#include <tuple>
#include <unordered_map>
#include <vector>

using namespace std::chrono;

namespace {

// Output in large writes: an hourly export is hundreds of thousands of lines.
class TBufferedOut {
public:
    // Text is added before its size is tested, so the buffer can pass Chunk by one piece; the
    // extra 4096 leaves room for that without growing for pieces up to that length.
    explicit TBufferedOut(std::ostream& out) : out_(out) { text_.reserve(Chunk + 4096); }
    // Writes what is left below Chunk, also when a read throws midway, so the stream may then hold
    // part of an export.
    ~TBufferedOut() { Flush(); }
    TBufferedOut(const TBufferedOut&) = delete;
    TBufferedOut& operator=(const TBufferedOut&) = delete;

    TBufferedOut& operator<<(std::string_view text) {
        text_ += text;
        if (text_.size() >= Chunk) {
            Flush();
        }
        return *this;
    }
    TBufferedOut& operator<<(char c) { return *this << std::string_view(&c, 1); }
    TBufferedOut& operator<<(std::uint64_t number) {
        // 2^64 - 1 has 20 digits, so to_chars cannot run out of room here.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
    void Flush() {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t Chunk = 1 << 16;
    std::ostream& out_;
    std::string text_;
};

const char* PeriodName(TExportPeriod period) {
    switch (period) {
    case TExportPeriod::Hourly:
        return "hourly";
    case TExportPeriod::Daily:
        return "daily";
    case TExportPeriod::Monthly:
        return "monthly";
    }
    return "";
}

// The interfaces an export covers, by identity.
struct TSelection {
    // The order of this vector is the order of the interfaces in JSON; TRow points into it and
    // IndexOf turns such a pointer back into a position.
    std::vector<TStoredInterface> interfaces;
    std::size_t IndexOf(const TStoredInterface* stored) const {
        return static_cast<std::size_t>(stored - interfaces.data());
    }
};

// Without `wanted` all interfaces are taken, perhaps none. With it, a null store or a text that
// matches nothing gives nullopt. The order of Interfaces() is kept.
std::optional<TSelection> Select(TUsageStore* store, const std::optional<std::string>& wanted) {
    TSelection selection;
    std::vector<TStoredInterface> all;
    if (store != nullptr) {
        all = store->Interfaces();
    }
    const auto pick = [&](auto matches) {
        for (const TStoredInterface& stored : all) {
            if (matches(stored)) {
                selection.interfaces.push_back(stored);
            }
        }
    };
    if (!wanted) {
        selection.interfaces = std::move(all);
    } else {
        pick([&](const TStoredInterface& stored) { return stored.Identity == *wanted; });
        if (selection.interfaces.empty()) {
            // Tried only when no identity matched; all interfaces that share the name are taken.
            pick([&](const TStoredInterface& stored) { return stored.Name == *wanted; });
        }
        if (selection.interfaces.empty()) {
            return std::nullopt;
        }
    }
    return selection;
}

// Rows of one day come together: its text is made once.
class TDayTexts {
public:
    // The reference lasts until a call with another day replaces the text.
    const std::string& operator()(TDay day) {
        if (!day_ || *day_ != day) {
            day_ = day;
            text_ = DayText(day);
        }
        return text_;
    }

private:
    std::optional<TDay> day_;
    std::string text_;
};

// One row of any period, for the writers.
struct TRow {
    TDay first;
    // Hourly: the hour; monthly: the period's last day.
    unsigned hour = 0;
    TDay last;
    const TStoredInterface* interface = nullptr;
    TUsageTotals totals;
};

// Month periods of each interface from its stored days, by identity and then
// period, or by period and then identity.
std::vector<TRow> MonthRows(TUsageStore* store, const TSelection& selection, TRowOrder order) {
    std::map<std::string, const TStoredInterface*, std::less<>> byIdentity;
    for (const TStoredInterface& stored : selection.interfaces) {
        byIdentity.emplace(stored.Identity, &stored);
    }
    std::map<std::pair<std::string, TDay>, TRow> periods;
    if (store != nullptr) {
        store->ForEachDay(
            [&](const TStoredDay& day) {
                const auto found = byIdentity.find(day.Identity);
                if (found == byIdentity.end()) {
                    return;
                }
                // With a billing day of 15, 2024-05-10 belongs to the period [2024-04-15,
                // 2024-05-15), whose row ends on 2024-05-14.
                const TMonthPeriod period =
                    MonthPeriodOf(day.Day, found->second->Settings.BillingDay);
                // The first stored day of a period creates its row with zero totals; later days
                // find it and add to it.
                TRow& row = periods[{day.Identity, period.First}];
                row.first = period.First;
                row.last = PreviousDay(period.End);
                row.interface = found->second;
                row.totals += day.Totals;
            },
            TRowOrder::ByInterface);
    }
    std::vector<TRow> rows;
    rows.reserve(periods.size());
    for (auto& [key, row] : periods) {
        rows.push_back(row);
    }
    if (order == TRowOrder::ByTime) {
        // Being stable, the sort keeps the identity order among periods with the same first day.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TRow& a, const TRow& b) { return a.first < b.first; });
    }
    return rows;
}

// The hours kept, sorted here: for 32 days of a thousand interfaces that is
// faster than SQLite's sort, and than a join per row.
template <typename Visit>
void ForEachHour(TUsageStore& store, const TSelection& selection, TRowOrder order, Visit visit) {
    // Hour rows name their interface by row id; the index it maps to stands for the identity from
    // here on.
    std::unordered_map<std::int64_t, std::uint32_t> indexOf;
    for (std::size_t i = 0; i < selection.interfaces.size(); ++i) {
        indexOf.emplace(selection.interfaces[i].RowId, static_cast<std::uint32_t>(i));
    }
    // A row without strings: as the interfaces are in identity order, comparing `interface`
    // numbers sorts by identity.
    struct TCompact {
        int day;
        std::uint32_t hour;
        std::uint32_t interface;
        TUsageTotals totals;
    };
    std::vector<TCompact> rows;
    store.ForEachHourRow([&](const THourRow& hour) {
        if (const auto found = indexOf.find(hour.InterfaceRowId); found != indexOf.end()) {
            // The date as days since 1970-01-01: 2024-05-10 is 19853.
            rows.push_back({static_cast<int>(sys_days{hour.Day}.time_since_epoch().count()),
                            hour.Hour, found->second, hour.Totals});
        }
    });
    const auto byTime = [](const TCompact& a, const TCompact& b) {
        return std::tie(a.day, a.hour, a.interface) < std::tie(b.day, b.hour, b.interface);
    };
    const auto byInterface = [](const TCompact& a, const TCompact& b) {
        return std::tie(a.interface, a.day, a.hour) < std::tie(b.interface, b.day, b.hour);
    };
    if (order == TRowOrder::ByTime) {
        std::sort(rows.begin(), rows.end(), byTime);
    } else {
        std::sort(rows.begin(), rows.end(), byInterface);
    }
    // One TRow is reused for all calls, so a visitor must not keep a reference to it.
    TRow row;
    int lastDay = 0;
    for (const TCompact& compact : rows) {
        // The date is turned back only when it changes. The null test covers the first row, whose
        // day could be 1970-01-01 and so equal the initial lastDay of 0.
        if (compact.day != lastDay || row.interface == nullptr) {
            lastDay = compact.day;
            row.first = TDay{sys_days{days{lastDay}}};
        }
        row.hour = compact.hour;
        row.interface = &selection.interfaces[compact.interface];
        row.totals = compact.totals;
        visit(row);
    }
}

// Visits every row of the request's period in `order`.
template <typename Visit>
void ForEachRow(TUsageStore* store, const TSelection& selection, TExportPeriod period,
                TRowOrder order, Visit visit) {
    // Comes before the null test because MonthRows takes a null store itself and returns no rows.
    if (period == TExportPeriod::Monthly) {
        for (const TRow& row : MonthRows(store, selection, order)) {
            visit(row);
        }
        return;
    }
    if (store == nullptr) {
        return;
    }
    if (period == TExportPeriod::Hourly) {
        ForEachHour(*store, selection, order, visit);
        return;
    }
    // The keys view the identities in the selection, which outlives this map.
    std::map<std::string_view, const TStoredInterface*, std::less<>> byIdentity;
    for (const TStoredInterface& stored : selection.interfaces) {
        byIdentity.emplace(stored.Identity, &stored);
    }
    TRow row;
    const auto each = [&](const TStoredDay& stored) {
        const auto found = byIdentity.find(stored.Identity);
        if (found == byIdentity.end()) {
            return;
        }
        row.first = stored.Day;
        row.hour = stored.Hour;
        row.interface = found->second;
        row.totals = stored.Totals;
        visit(row);
    };
    if (period == TExportPeriod::Hourly) {
        store->ForEachHour(each, order);
    } else {
        store->ForEachDay(each, order);
    }
}

void WriteCsv(TUsageStore* store, const TSelection& selection, TExportPeriod period,
              TBufferedOut& out) {
    switch (period) {
    case TExportPeriod::Hourly:
        out << "date,hour,identity,name,octets_in,octets_out\n";
        break;
    case TExportPeriod::Daily:
        out << UsageCsvHeader;
        break;
    case TExportPeriod::Monthly:
        out << "first_day,last_day,identity,name,octets_in,octets_out\n";
        break;
    }
    // Names repeat on every row: each is quoted once.
    std::vector<std::pair<std::string, std::string>> fields;
    // `fields` runs parallel to selection.interfaces, so IndexOf finds a row's texts.
    for (const TStoredInterface& stored : selection.interfaces) {
        fields.emplace_back(CsvField(stored.Identity), CsvField(stored.Name));
    }
    TDayTexts dayText;
    ForEachRow(store, selection, period, TRowOrder::ByTime, [&](const TRow& row) {
        const auto& [identity, name] = fields[selection.IndexOf(row.interface)];
        out << dayText(row.first) << ',';
        if (period == TExportPeriod::Hourly) {
            // The braces widen the hour to the integer overload; a plain unsigned would be
            // ambiguous between it and the char one.
            out << std::uint64_t{row.hour} << ',';
        } else if (period == TExportPeriod::Monthly) {
            // Goes past dayText, which would otherwise swap between first and last day and lose
            // its text on each row.
            out << DayText(row.last) << ',';
        }
        out << identity << ',' << name << ',' << row.totals.In << ',' << row.totals.Out << '\n';
    });
}

void WriteJson(TUsageStore* store, const TSelection& selection, TExportPeriod period,
               TBufferedOut& out) {
    out << "{\"period\":\"" << PeriodName(period) << "\",\"interfaces\":[";
    // The interface whose usage array is being written; null between interfaces.
    const TStoredInterface* open = nullptr;
    bool firstRow = true;
    // How many interfaces have been opened, which is also the index of the next one due.
    std::size_t next = 0;
    const auto openInterface = [&](const TStoredInterface& stored) {
        out << (next > 0 ? ",\n" : "\n") << "{\"identity\":" << JsonString(stored.Identity)
            << ",\"name\":" << JsonString(stored.Name)
            << ",\"description\":" << JsonString(stored.Description)
            << ",\"billing_day\":" << std::uint64_t{stored.Settings.BillingDay}
            << ",\"allowance\":";
        if (stored.Settings.Allowance) {
            out << *stored.Settings.Allowance;
        } else {
            out << "null";
        }
        out << ",\"usage\":[";
        ++next;
        open = &stored;
        firstRow = true;
    };
    const auto closeInterface = [&] {
        if (open != nullptr) {
            // Without rows the array closes at once as []; with rows the bracket goes on its own
            // line.
            out << (firstRow ? "]}" : "\n]}");
            open = nullptr;
        }
    };
    // The rows come by identity, as the interfaces do: every interface is
    // opened in turn, those without rows too.
    TDayTexts dayText;
    ForEachRow(store, selection, period, TRowOrder::ByInterface, [&](const TRow& row) {
        if (open != row.interface) {
            closeInterface();
            const std::size_t index = selection.IndexOf(row.interface);
            // SQLite and std::string order identities alike, byte by byte;
            // a row out of that order is dropped, never the JSON broken.
            if (index < next) {
                return;
            }
            // Interfaces skipped by the rows get an empty usage array: with rows for 0 and 2 only,
            // the first row of 2 arrives with `next` at 1, so 1 is opened and closed before 2 is
            // opened.
            while (next < index) {
                openInterface(selection.interfaces[next]);
                closeInterface();
            }
            openInterface(selection.interfaces[next]);
        }
        out << (firstRow ? "\n{" : ",\n{");
        firstRow = false;
        if (period == TExportPeriod::Monthly) {
            out << "\"first_day\":\"" << DayText(row.first) << "\",\"last_day\":\""
                << DayText(row.last) << '"';
        } else {
            out << "\"date\":\"" << dayText(row.first) << '"';
            if (period == TExportPeriod::Hourly) {
                out << ",\"hour\":" << std::uint64_t{row.hour};
            }
        }
        out << ",\"in\":" << row.totals.In << ",\"out\":" << row.totals.Out << '}';
    });
    closeInterface();
    // Interfaces after the last one with rows, or all of them when there were no rows.
    while (next < selection.interfaces.size()) {
        openInterface(selection.interfaces[next]);
        closeInterface();
    }
    out << "\n]}\n";
}

void WriteOpenMetrics(TUsageStore* store, const TSelection& selection, TDay today,
                      TBufferedOut& out) {
    std::vector<TInterfaceOverview> overview;
    // A null store leaves the overview empty, and the metadata and end marker are still written.
    if (store != nullptr) {
        overview = OverviewOf(selection.interfaces,
                              store->DaysOfAll(EarliestPeriodStart(today), NextDay(today)), today);
    }
    // Leaves the brace open, so that a sample can add its own labels before closing it.
    const auto labels = [&out](const TInterfaceOverview& entry) {
        out << "{interface=\"" << OpenMetricsLabelValue(entry.Name) << "\",identity=\""
            << OpenMetricsLabelValue(entry.Identity) << '"';
    };
    out << "# TYPE ostrel_usage_octets gauge\n"
           "# UNIT ostrel_usage_octets octets\n"
           "# HELP ostrel_usage_octets Octets an interface carried today (period day) or in its "
           "current month period from its billing day (period month), local time.\n";
    for (const TInterfaceOverview& entry : overview) {
        const std::tuple<const char*, const char*, std::uint64_t> samples[] = {
            {"in", "day", entry.Today.In},
            {"out", "day", entry.Today.Out},
            {"in", "month", entry.ThisPeriod.In},
            {"out", "month", entry.ThisPeriod.Out},
        };
        for (const auto& [direction, period, octets] : samples) {
            out << "ostrel_usage_octets";
            labels(entry);
            out << ",direction=\"" << direction << "\",period=\"" << period << "\"} " << octets
                << '\n';
        }
    }
    out << "# TYPE ostrel_usage_allowance_octets gauge\n"
           "# UNIT ostrel_usage_allowance_octets octets\n"
           "# HELP ostrel_usage_allowance_octets The octets an interface's month period may "
           "carry, both directions together.\n";
    // A second pass, because OpenMetrics wants the samples of one metric together under its own
    // metadata.
    for (const TInterfaceOverview& entry : overview) {
        if (entry.Settings.Allowance) {
            out << "ostrel_usage_allowance_octets";
            labels(entry);
            out << "} " << *entry.Settings.Allowance << '\n';
        }
    }
    // OpenMetrics requires this as the last line; without it a reader takes the text as cut short.
    out << "# EOF\n";
}

} // namespace

std::optional<TExportFormat> ParseExportFormat(std::string_view name) {
    if (name == "csv") {
        return TExportFormat::Csv;
    }
    if (name == "json") {
        return TExportFormat::Json;
    }
    if (name == "openmetrics") {
        return TExportFormat::OpenMetrics;
    }
    return std::nullopt;
}

std::optional<TExportPeriod> ParseExportPeriod(std::string_view name) {
    // Goes through PeriodName, so the names accepted are the ones JSON writes out.
    for (const TExportPeriod period :
         {TExportPeriod::Hourly, TExportPeriod::Daily, TExportPeriod::Monthly}) {
        if (name == PeriodName(period)) {
            return period;
        }
    }
    return std::nullopt;
}

TExportResult WriteUsageExport(TUsageStore* store, const TExportRequest& request,
                               std::ostream& out) {
    const std::optional<TSelection> selection = Select(store, request.Interface);
    if (!selection) {
        return TExportResult::UnknownInterface;
    }
    // Its destructor writes the last text on return, so the writers need no closing Flush.
    TBufferedOut buffered(out);
    switch (request.Format) {
    case TExportFormat::Csv:
        WriteCsv(store, *selection, request.Period, buffered);
        break;
    case TExportFormat::Json:
        WriteJson(store, *selection, request.Period, buffered);
        break;
    case TExportFormat::OpenMetrics:
        WriteOpenMetrics(store, *selection, request.Today, buffered);
        break;
    }
    return TExportResult::Written;
}

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        const unsigned lead = byte(i);
        // 0 stands for a byte that cannot start a sequence: a continuation byte, 0xC0, 0xC1 or one
        // above 0xF4. `low` and `high` bound the second byte only; later ones may be anything from
        // 0x80 to 0xBF.
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // No overlong forms, no UTF-16 surrogates.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // Below 0x90 after 0xF0 the value would fit three bytes; above 0x8F after 0xF4 it
            // would pass U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // The length is tested before the loop reads ahead, so a sequence cut off at the end is
        // not read past the text.
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const unsigned next = byte(i + k);
            whole = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (whole) {
            valid.append(text.substr(i, length));
            i += length;
        } else {
            valid += "\xEF\xBF\xBD";
            // Moves on by one byte only, so that valid text right after a broken sequence
            // survives: 0xC3 followed by A gives U+FFFD and A, and 0xE2 0x82 at the end gives two
            // U+FFFD.
            ++i;
        }
    }
    return valid;
}

std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : ValidUtf8(text)) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                constexpr char Hex[] = "0123456789abcdef";
                quoted += "\\u00";
                quoted += Hex[static_cast<unsigned char>(c) >> 4];
                quoted += Hex[static_cast<unsigned char>(c) & 0xF];
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return quoted;
}

std::string OpenMetricsLabelValue(std::string_view text) {
    std::string escaped;
    for (const char c : ValidUtf8(text)) {
        // These three are the only escapes the format has for label values; other characters, tabs
        // included, pass as they are.
        switch (c) {
        case '"':
            escaped += "\\\"";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
