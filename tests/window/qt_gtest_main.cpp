// GoogleTest entry point for window tests: one QApplication for the whole
// run, on the offscreen platform unless a display is asked for, and a data
// folder of the run's own, so that no test writes into the user's.
#include "DataFolder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QTemporaryDir data;
    const TDataFolderScope folder(data.path());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
