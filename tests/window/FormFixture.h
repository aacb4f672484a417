// A window over scripted tables with fixed clocks and a settings folder of
// the test's own; passes are run by hand, each a polling interval after the
// one before unless told otherwise.
#pragma once

#include "MainFormUnit.h"
#include "ScriptedTables.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The tab whose record is of interface `index`, or -1.
int TabOf(const TMainForm& form, std::uint32_t index);

class FormTest : public testing::Test {
protected:
    FormTest();
    ~FormTest() override;

    // Builds the window (runs FormCreate) and counts its tab changes.
    void CreateForm();
    void Pass(std::chrono::steady_clock::duration after = PollingInterval) {
        monotonic += after;
        form->PollInterfaces();
    }
    TTraffic* Tab(int index) const { return form->TrafficTabs->Object(index); }
    std::vector<std::string> Captions() const;

    // Where this test's window keeps its settings; every form of the test
    // shares it, as restarts of the program would.
    QString SettingsPath() const;

    ScriptedTables tables;
    std::unique_ptr<TMainForm> form;
    int tabChanges = 0;
    TDateTime now;
    TMonotonicTime monotonic;

private:
    QTemporaryDir settingsFolder_;
    QByteArray settingsBefore_;
    TTrafficClockScope clock_{[this] { return now; }};
    TMonotonicClockScope monotonicClock_{[this] { return monotonic; }};
};
