// GoogleTest entry point for tests that talk D-Bus: a session bus of the
// run's own is started before the QApplication, so that nothing reaches the
// user's desktop, and stopped after it; otherwise as the other window
// tests' (offscreen, folders of the run's own, Chinese texts).
#include "DataFolder.h"
#include "Language.h"
#include "PrivateSessionBus.h"
#include "TestBusCalls.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

int main(int argc, char** argv) {
    // Listing the tests (ctest's discovery at build time) needs no bus.
    const bool listing = std::any_of(argv, argv + argc, [](const char* argument) {
        return std::strcmp(argument, "--gtest_list_tests") == 0;
    });
    std::optional<TPrivateSessionBus> bus;
    if (!listing) {
        bus.emplace();
        if (!bus->Failure().empty()) {
            std::fprintf(stderr, "no private session bus: %s\n", bus->Failure().c_str());
            return 1;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QTemporaryDir settings;
    if (!settings.isValid()) {
        return 1;
    }
    qputenv("OSTREL_CONFIG_DIR", settings.path().toLocal8Bit());
    int status = 0;
    {
        QApplication app(argc, argv);
        if (!UseLanguage(TLanguage::Chinese)) {
            return 1;
        }
        const QTemporaryDir data;
        const TDataFolderScope folder(data.path());
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
        StopServiceThread();
    }
    return status;
}
