/*
 * Splits the program's start in two: one scan of the raw arguments tells whether a window is
 * needed, then one of two functions does the full parse. Both build the same option set and hand
 * it to the same parse step, so either start accepts every option and prints the same help.
 * Without a window, the parsed options become an export request, the stored usage is opened if
 * there is any, and the result goes to standard output. With one, the window's own choices are
 * handed back. Errors go to standard error and end in a non-zero status, so standard output
 * carries no message of theirs.
 */
#include "CommandLine.h"

#include "DataFolder.h"
#include "OstrelBuildFacts.h"
#include "UsageExport.h"
#include "UsageStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

// The options given a value name as last argument take a value; usage and minimized are plain
// flags. The parser is asked by these same objects, so a name is spelled here and, for those that
// need no window, once more in WantsNoWindow: keep the two in step.
struct TOptions {
    QCommandLineOption usage{
        QStringLiteral("usage"),
        QStringLiteral("Print the stored usage of every interface and exit: by default per day "
                       "as CSV (date, identity, name, octets in, octets out).")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("With --usage: csv (the default), json, or "
                                             "openmetrics (today's and this month period's "
                                             "totals for Prometheus)."),
                              QStringLiteral("format")};
    QCommandLineOption period{QStringLiteral("period"),
                              QStringLiteral("With --usage: hourly, daily (the default), or "
                                             "monthly (from each interface's billing day)."),
                              QStringLiteral("period")};
    QCommandLineOption interface {
        QStringLiteral("interface"),
            QStringLiteral("With --usage: only the interface with this "
                           "identity, or else with this name."),
            QStringLiteral("name or identity")
    };
    QCommandLineOption minimized{
        QStringLiteral("minimized"),
        QStringLiteral("Start with the window hidden in the tray (a normal window when there "
                       "is no tray).")};
    QCommandLineOption language{
        QStringLiteral("language"),
        QStringLiteral("Show the window's texts in <language>: zh_CN (Simplified Chinese, the "
                       "default) or en (English); remembered for the next start."),
        QStringLiteral("language")};
    QCommandLineOption dataDir{QStringLiteral("data-dir"),
                               QStringLiteral("Keep the usage store in <folder> (else "
                                              "$OSTREL_DATA_DIR, else the user's data folder)."),
                               QStringLiteral("folder")};
};

// Does not return for help, the version or an option the parser does not know: process() prints
// and ends the program. Callers may therefore take what is set as known options, but must still
// check the values.
void Parse(QCoreApplication& application, QCommandLineParser& parser, const TOptions& options) {
    QCoreApplication::setApplicationVersion(QString::fromLatin1(OstrelVersion));
    parser.setApplicationDescription(
        QStringLiteral("Shows how much data flows through each network interface."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.usage);
    parser.addOption(options.format);
    parser.addOption(options.period);
    parser.addOption(options.interface);
    parser.addOption(options.dataDir);
    parser.addOption(options.minimized);
    parser.addOption(options.language);
    parser.process(application);
    // Done here, before a caller asks for DataFolder(), so that the store is looked for in the
    // folder given. Without the option the folder is left as it was.
    if (parser.isSet(options.dataDir)) {
        SetDataFolder(parser.value(options.dataDir));
    }
}

// A mistake in an option's value: said on standard error, status 2.
int Mistake(const std::string& text) {
    std::cerr << "ostrel: " << text << '\n';
    return 2;
}

// The request the options make, or the status of their mistake.
std::optional<TExportRequest> Request(const QCommandLineParser& parser, const TOptions& options,
                                      int& status) {
    // Starts from the request's own defaults, and an option replaces just its own field. `status`
    // is written only along with an empty result, so the caller reads it in that case alone.
    TExportRequest request;
    // Reached when one of the three was given alone: "--format=json" is enough for WantsNoWindow,
    // but asks for nothing to print.
    if (!parser.isSet(options.usage)) {
        status = Mistake("--format, --period and --interface go with --usage");
        return std::nullopt;
    }
    if (parser.isSet(options.format)) {
        const std::string value = parser.value(options.format).toStdString();
        const std::optional<TExportFormat> format = ParseExportFormat(value);
        if (!format) {
            status = Mistake("unknown --format \"" + value + "\" (csv, json or openmetrics)");
            return std::nullopt;
        }
        request.Format = *format;
    }
    if (parser.isSet(options.period)) {
        const std::string value = parser.value(options.period).toStdString();
        const std::optional<TExportPeriod> period = ParseExportPeriod(value);
        if (!period) {
            status = Mistake("unknown --period \"" + value + "\" (hourly, daily or monthly)");
            return std::nullopt;
        }
        request.Period = *period;
    }
    if (parser.isSet(options.interface)) {
        request.Interface = parser.value(options.interface).toStdString();
    }
    // Read once, so the whole export works from one idea of today even if midnight passes while it
    // is written.
    request.Today = LocalDay(std::chrono::system_clock::now());
    return request;
}

} // namespace

// Works on the plain arguments, so it can be asked before there is an application object. It only
// chooses the way to go; whether the options make sense is found out by the parser later.
bool WantsNoWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option :
             {"--usage", "--help", "-h", "--help-all", "-?", "--version", "-v"}) {
            if (std::strcmp(argv[i], option) == 0) {
                return true;
            }
        }
        // Options of --usage alone, with their values in any form.
        const std::string_view argument = argv[i];
        // Takes "--format json" and "--format=json", but not a longer word: in "--formats" the
        // character after the 8 of "--format" is "s", not "=". The sizes are compared first, so
        // that character is read only when there is one.
        for (const std::string_view option : {"--format", "--period", "--interface"}) {
            if (argument.substr(0, option.size()) == option &&
                (argument.size() == option.size() || argument[option.size()] == '=')) {
                return true;
            }
        }
    }
    return false;
}

int RunWithoutWindow(QCoreApplication& application) {
    QCommandLineParser parser;
    const TOptions options;
    Parse(application, parser, options);
    // Help and the version have ended the program by now.
    int status = 0;
    // Checked before the store is touched, so a mistake in the options ends with status 2 whatever
    // state the store is in.
    const std::optional<TExportRequest> request = Request(parser, options, status);
    if (!request) {
        return status;
    }
    const QString file = UsageStorePath(DataFolder());
    std::optional<TUsageStore> store;
    // No file is not an error: `store` stays empty and the export is given a null pointer in its
    // place.
    if (QFileInfo::exists(file)) {
        store.emplace(std::filesystem::path(file.toStdU16String()));
        const TStoreOpenResult opened = store->Open();
        // A message alone does not stop the export, as opening may succeed and still have
        // something to say. Only the state Closed ends it, with status 1.
        if (!opened.Message.empty()) {
            std::cerr << "ostrel: " << opened.Message << '\n';
        }
        if (opened.State == TStoreState::Closed) {
            return 1;
        }
    }
    try {
        if (WriteUsageExport(store ? &*store : nullptr, *request, std::cout) ==
            TExportResult::UnknownInterface) {
            // Reads Interface without a check, so it relies on UnknownInterface coming back only
            // when --interface was given.
            return Mistake("no interface \"" + *request->Interface +
                           "\" in the usage store (an identity or a name)");
        }
    } catch (const std::exception& error) {
        std::cerr << "ostrel: cannot read the usage: " << error.what() << '\n';
        return 1;
    }
    // Flushed before the state is read: output still in the buffer may fail only now, for example
    // on a full disk, and that has to give status 1.
    std::cout.flush();
    return std::cout.good() ? 0 : 1;
}

// Leaves `language` empty when the option is absent, so the caller can tell "not asked for" from a
// choice.
TWindowOptions ApplyWindowOptions(QCoreApplication& application) {
    QCommandLineParser parser;
    const TOptions options;
    Parse(application, parser, options);
    TWindowOptions chosen;
    chosen.minimized = parser.isSet(options.minimized);
    if (parser.isSet(options.language)) {
        const QString value = parser.value(options.language);
        chosen.language = ParseLanguage(value);
        if (!chosen.language) {
            // Ends the program from here with status 2. std::exit does not destroy the local
            // objects of the functions still running, so callers must not count on their
            // destructors.
            std::exit(Mistake("unknown --language \"" + value.toStdString() + "\" (zh_CN or en)"));
        }
    }
    return chosen;
}
