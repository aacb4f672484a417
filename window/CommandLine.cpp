#include "CommandLine.h"

#include "DataFolder.h"
#include "OstrelBuildFacts.h"
#include "UsageCsv.h"
#include "UsageStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

struct TOptions {
    QCommandLineOption usage{
        QStringLiteral("usage"),
        QStringLiteral("Print the stored daily usage of every interface as CSV "
                       "(date, identity, name, octets in, octets out) and exit.")};
    QCommandLineOption dataDir{QStringLiteral("data-dir"),
                               QStringLiteral("Keep the usage store in <folder> (else "
                                              "$OSTREL_DATA_DIR, else the user's data folder)."),
                               QStringLiteral("folder")};
};

void Parse(QCoreApplication& application, QCommandLineParser& parser, const TOptions& options) {
    QCoreApplication::setApplicationVersion(QString::fromLatin1(OstrelVersion));
    parser.setApplicationDescription(
        QStringLiteral("Shows how much data flows through each network interface."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.usage);
    parser.addOption(options.dataDir);
    parser.process(application);
    if (parser.isSet(options.dataDir)) {
        SetDataFolder(parser.value(options.dataDir));
    }
}

} // namespace

bool WantsNoWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option :
             {"--usage", "--help", "-h", "--help-all", "-?", "--version", "-v"}) {
            if (std::strcmp(argv[i], option) == 0) {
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
    const QString file = UsageStorePath(DataFolder());
    if (!QFileInfo::exists(file)) {
        std::cout << UsageCsvHeader;
        return 0;
    }
    TUsageStore store(std::filesystem::path(file.toStdU16String()));
    const TStoreOpenResult opened = store.Open();
    if (!opened.Message.empty()) {
        std::cerr << "ostrel: " << opened.Message << '\n';
    }
    if (opened.State == TStoreState::Closed) {
        return 1;
    }
    try {
        WriteUsageCsv(store, std::cout);
    } catch (const std::exception& error) {
        std::cerr << "ostrel: cannot read the usage: " << error.what() << '\n';
        return 1;
    }
    return std::cout.good() ? 0 : 1;
}

void ApplyWindowOptions(QCoreApplication& application) {
    QCommandLineParser parser;
    const TOptions options;
    Parse(application, parser, options);
}
