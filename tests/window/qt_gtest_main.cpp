// GoogleTest entry point for window tests: one QApplication for the whole
// run, on the offscreen platform unless a display is asked for, and a data
// folder and a settings folder of the run's own, the texts in Chinese, so that no test writes into
// the user's.
#include "DataFolder.h"
#include "Language.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Qt on Windows hands messages to the debugger when no console is attached
// (as under Wine); tests read them on standard error everywhere.
void ToStandardError(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(ToStandardError);
    const QTemporaryDir settings;
    if (!settings.isValid()) {
        return 1;
    }
    qputenv("OSTREL_CONFIG_DIR", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    // The program's default language, also for tests without a window.
    if (!UseLanguage(TLanguage::Chinese)) {
        return 1;
    }
    const QTemporaryDir data;
    const TDataFolderScope folder(data.path());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
