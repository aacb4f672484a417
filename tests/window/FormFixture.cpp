/*
 * Sets up and tears down what the window tests stand on: the settings folder is redirected through
 * an environment variable before a form exists, and the form's tab change handler is wrapped so
 * that tests can count its calls.
 */
#include "FormFixture.h"

FormTest::FormTest()
    : now(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{14}),
      settingsBefore_(qgetenv("OSTREL_CONFIG_DIR")) {
    qputenv("OSTREL_CONFIG_DIR", settingsFolder_.path().toLocal8Bit());
}

FormTest::~FormTest() {
    // The form goes first, while the variable still names the test's folder and the members
    // declared beside it still exist.
    form.reset();
    qputenv("OSTREL_CONFIG_DIR", settingsBefore_);
}

QString FormTest::SettingsPath() const {
    return settingsFolder_.filePath(QStringLiteral("ostrel.ini"));
}

void FormTest::CreateForm() {
    form = std::make_unique<TMainForm>();
    auto handler = form->TrafficTabs->OnChange;
    form->TrafficTabs->OnChange = [this, handler](QObject* sender, int newTab, bool& allow) {
        ++tabChanges;
        handler(sender, newTab, allow);
    };
}

int TabOf(const TMainForm& form, std::uint32_t index) {
    for (int i = 0; i < form.TrafficTabs->Count(); ++i) {
        if (form.TrafficTabs->Object(i)->InterfaceIndex == index) {
            return i;
        }
    }
    return -1;
}

std::vector<std::string> FormTest::Captions() const {
    std::vector<std::string> captions;
    for (int i = 0; i < form->TrafficTabs->Count(); ++i) {
        captions.push_back(form->TrafficTabs->Caption(i).toStdString());
    }
    return captions;
}
