// A window over scripted tables with a fixed clock; passes are run by hand.
#pragma once

#include "MainFormUnit.h"
#include "ScriptedTables.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class FormTest : public testing::Test {
protected:
    FormTest();
    ~FormTest() override;

    // Builds the window (runs FormCreate) and counts its tab changes.
    void CreateForm();
    void Pass() { form->PollInterfaces(); }
    TTraffic* Tab(int index) const { return form->TrafficTabs->Object(index); }
    std::vector<std::string> Captions() const;

    ScriptedTables tables;
    std::unique_ptr<TMainForm> form;
    int tabChanges = 0;
    TDateTime now;

private:
    TTrafficClock previousClock_;
};
