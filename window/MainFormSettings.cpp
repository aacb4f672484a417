// What the window keeps for its user: read when the window is made, written
// shortly after the user changes something and when the window goes.
#include "MainFormUnit.h"

#include "PlatformChoice.h"
#include "TMiniMeter.h"
#include "TrafficUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

// Changes within this time are written together.
constexpr int SaveDelayMs = 500;
// Moves this soon after the window is shown are the window system placing
// it, not the user.
constexpr std::chrono::seconds PlacementTime{1};

} // namespace

void TMainForm::LoadSettings() {
    settingsSave_ = new QTimer(this);
    settingsSave_->setObjectName(QStringLiteral("SettingsSave"));
    settingsSave_->setSingleShot(true);
    settingsSave_->setInterval(SaveDelayMs);
    settingsSave_->callOnTimeout(this, [this] { SaveSettings(); });

    settingsPath_ = SettingsFilePath();
    const TLoadedSettings loaded = LoadWindowSettings(settingsPath_);
    settings_ = loaded.settings;
    settingsUnreadable_ = loaded.unreadable;

    const QScopedValueRollback<bool> applying(applyingSettings_, true);
    if (LanguageInForce() != settings_.language) {
        UseLanguage(settings_.language);
        RetranslateTexts();
    }
    if (!StayOnTopAvailable(QGuiApplication::platformName().toStdString())) {
        // The setting stays as it was, for a session that allows it; the
        // captions say why.
        cbOnTop->setEnabled(false);
    } else {
        cbOnTop->setChecked(settings_.stayOnTop);
    }
    if (settings_.position) {
        std::vector<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens()) {
            screens.push_back(screen->availableGeometry());
        }
        if (PlaceOnAScreen(*settings_.position, frameGeometry().size(), screens)) {
            move(*settings_.position);
        }
    }
    wantedSelection_ = settings_.selected;
    SetHistorySpan(settings_.historySpan);
    // After the page's own handlers, which have set the span by then.
    for (QToolButton* toggle : {sbFiveMinutes, sbOneHour}) {
        connect(toggle, &QToolButton::clicked, this, [this] { HistorySpanChosen(HistorySpan()); });
    }
}

void TMainForm::SettingsChanged() {
    // What is hidden may have changed, and the usage page's list marks it.
    usageListAt_.reset();
    if (!applyingSettings_ && settingsSave_ != nullptr) {
        settingsSave_->start();
    }
}

void TMainForm::SaveSettings() {
    if (settingsSave_ != nullptr) {
        settingsSave_->stop();
    }
    if (SaveWindowSettings(settingsPath_, settings_, settingsUnreadable_)) {
        settingsUnreadable_ = false;
    }
}

void TMainForm::HistorySpanChosen(THistorySpan span) {
    if (settings_.historySpan != span) {
        settings_.historySpan = span;
        SettingsChanged();
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shownAt_ = MonotonicNow();
    ShownOrHidden();
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!isVisible() || !shownAt_ || MonotonicNow() - *shownAt_ < PlacementTime) {
        return;
    }
    if (settings_.position != pos()) {
        settings_.position = pos();
        SettingsChanged();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Hidden only where the tray's icon can bring the window back.
    if (!exiting_ && settings_.closeToTray && HasTray()) {
        event->ignore();
        hide();
        return;
    }
    if (settingsSave_ != nullptr && settingsSave_->isActive()) {
        SaveSettings();
    }
    QWidget::closeEvent(event);
    if (miniMeter_) {
        // Else the meter, a window of its own, would outlive the one it reports for.
        miniMeter_->hide();
    }
}
