// The window's desktop companions: the tray icon and its menu, the mini
// meter, start at login, and the allowance notifications. The icon and the
// meter are fed the compact snapshot of every pass. The window is hidden
// only while a tray shows the icon that brings it back, and shown again when
// that tray goes.
#include "MainFormUnit.h"

#include "DisplayText.h"
#include "TAutostart.h"
#include "TDesktopNotifier.h"
#include "TMiniMeter.h"
#include "TTrayIcon.h"
#include "TrafficUnit.h"
#include "TranslatedText.h"
#include "TrayToolTip.h"
#include "UsageOverview.h"
#include "WindowLog.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace {

// The menus' texts, translated where they are set.
const char* const Context = "TMainForm";
// QT_TRANSLATE_NOOP only marks a text for the translators and leaves it as it is. The lookup comes
// later, through SetTranslatedText with Context, so the context written here must be the same as
// Context or no translation is found.
const char* const ShowWindowText = QT_TRANSLATE_NOOP("TMainForm", "Show window");
const char* const HideWindowText = QT_TRANSLATE_NOOP("TMainForm", "Hide window");
const char* const MiniMeterText = QT_TRANSLATE_NOOP("TMainForm", "Mini meter");
const char* const ClickThroughText = QT_TRANSLATE_NOOP("TMainForm", "Click through");
const char* const RateUnitText = QT_TRANSLATE_NOOP("TMainForm", "Rate unit");
const char* const BytesText = QT_TRANSLATE_NOOP("TMainForm", "Bytes per second (KB/s)");
const char* const BitsText = QT_TRANSLATE_NOOP("TMainForm", "Bits per second (Kbps)");
const char* const ShowTodayText = QT_TRANSLATE_NOOP("TMainForm", "Show today's usage");
const char* const StartAtLoginText = QT_TRANSLATE_NOOP("TMainForm", "Start at login");
const char* const CloseToTrayText = QT_TRANSLATE_NOOP("TMainForm", "Close to tray");
const char* const QuitText = QT_TRANSLATE_NOOP("TMainForm", "Exit");

// Device-independent pixels of the tray picture; panels scale it to theirs.
constexpr int TrayPictureSide = 22;

// Turns a level into a number that can be compared with the one the store keeps. Alarm ranks above
// Warning, so a stored 90 still lets an alarm through (90 >= 100 is false), while a stored 100
// silences both. 0 stands for nothing to notify.
unsigned NotifiedLevel(TAllowanceLevel level) {
    switch (level) {
    case TAllowanceLevel::Alarm:
        return 100;
    case TAllowanceLevel::Warning:
        return 90;
    case TAllowanceLevel::Normal:
    case TAllowanceLevel::None:
        break;
    }
    return 0;
}

// QString::number writes a point whatever the locale, so the point can be swapped for the system's
// decimal separator: 87.46 becomes "87.5", then "87,5" where that is a comma.
QString ShareText(double percent, const TNumberSeparators& separators) {
    return QString::number(percent, 'f', 1)
        .replace(QLatin1Char('.'), QString::fromStdString(separators.decimal));
}

} // namespace

// The meter comes first, because its menu is extended here and the tray's items act on it. The
// snapshot feed is connected once both views are set up.
void TMainForm::CreateDesktop() {
    miniMeter_ = std::make_unique<TMiniMeter>();
    // The meter alone never keeps Ostrel running once the window is closed.
    miniMeter_->setAttribute(Qt::WA_QuitOnClose, false);
    // Applied before SettingsChanged is connected, so that nothing the meter signals meanwhile is
    // taken for a change to be saved.
    miniMeter_->ApplySettings(settings_.miniMeter);
    connect(miniMeter_.get(), &TMiniMeter::ShowWindowRequested, this, [this] { ShowWindow(); });
    connect(miniMeter_.get(), &TMiniMeter::SettingsChanged, this,
            [this] { MiniMeterSettingsChanged(); });
    ExtendMiniMeterMenu();

    // Without a possible tray neither the icon nor its menu is made, which is why the methods
    // below test trayIcon_, trayMenu_ and the miTray items for null.
    if (TTrayIcon::CanExist()) {
        trayIcon_ = new TTrayIcon(this);
        CreateTrayMenu();
        trayIcon_->SetMenu(trayMenu_);
        connect(trayIcon_, &TTrayIcon::Activated, this, [this] { ToggleWindow(); });
        connect(trayIcon_, &TTrayIcon::AvailabilityChanged, this,
                [this](bool available) { TrayAvailabilityChanged(available); });
    }
#if QT_CONFIG(sessionmanager)
    // Qt closes every window when the session ends, and a window that only
    // hid itself would cancel the logout.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { exiting_ = true; });
#endif
    connect(&compactSnapshots_, &TCompactSnapshotFeed::Made, this,
            [this](const TCompactSnapshot& snapshot) { ShowCompact(snapshot); });
    // The latest snapshot fills the icon now instead of at the next pass. A hidden meter is passed
    // over by ShowCompact; SetMiniMeterShown feeds it once it is visible.
    ShowCompact(compactSnapshots_.Latest());
    if (settings_.miniMeter.shown) {
        SetMiniMeterShown(true);
    }
}

// The feed is cut off first, so that no snapshot reaches ShowCompact while the views it draws on
// are being destroyed.
void TMainForm::DestroyDesktop() {
    compactSnapshots_.disconnect(this);
    miniMeter_.reset();
    // The form is the icon's parent, but a child deleted early leaves its parent's list, so it is
    // not deleted a second time. Clearing the pointer makes HasTray answer false from here on.
    delete trayIcon_;
    trayIcon_ = nullptr;
}

// Builds one copy of the submenu, for the tray's menu and again for the meter's. The items of both
// copies go into rateUnitActions_, through which SetRateUnit keeps their ticks alike.
QMenu* TMainForm::AddRateUnitMenu(QMenu* menu) {
    QMenu* units = menu->addMenu(QString());
    units->setObjectName(QStringLiteral("pmRateUnit"));
    SetTranslatedTitle(units, Context, RateUnitText);
    // A group for this copy alone: in a group shared by both menus, ticking an item in one would
    // untick its twin in the other.
    auto* group = new QActionGroup(units);
    for (const auto& [unit, text] :
         {std::pair{TRateUnit::Bytes, BytesText}, std::pair{TRateUnit::Bits, BitsText}}) {
        QAction* item = units->addAction(QString());
        SetTranslatedText(item, Context, text);
        item->setObjectName(unit == TRateUnit::Bytes ? QStringLiteral("miRateBytes")
                                                     : QStringLiteral("miRateBits"));
        item->setCheckable(true);
        item->setChecked(settings_.rateUnit == unit);
        item->setActionGroup(group);
        item->setData(static_cast<int>(unit));
        // The init capture gives the lambda its own copy of the unit; before C++20 a structured
        // binding cannot be captured by its plain name.
        connect(item, &QAction::triggered, this, [this, unit = unit] { SetRateUnit(unit); });
        rateUnitActions_.append(item);
    }
    return units;
}

// Items whose text or tick changes later are kept in miTray fields for RefreshTrayMenu and the
// setters. They are connected to triggered, which setChecked does not emit, so ticking them from
// code does not run their actions again.
void TMainForm::CreateTrayMenu() {
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("pmTray"));
    // Screen readers announce the menu by the name the tray's tool tip begins with.
    trayMenu_->setAccessibleName(QStringLiteral("Ostrel"));
    miTrayShowWindow = trayMenu_->addAction(QString());
    SetTranslatedText(miTrayShowWindow, Context, ShowWindowText);
    miTrayShowWindow->setObjectName(QStringLiteral("miShowWindow"));
    // Decides by the window's state at the click, not by the item's text.
    connect(miTrayShowWindow, &QAction::triggered, this, [this] {
        if (isVisible()) {
            HideWindow();
        } else {
            ShowWindow();
        }
    });
    trayMenu_->addSeparator();
    miTrayMiniMeter = trayMenu_->addAction(QString());
    SetTranslatedText(miTrayMiniMeter, Context, MiniMeterText);
    miTrayMiniMeter->setObjectName(QStringLiteral("miMiniMeter"));
    miTrayMiniMeter->setCheckable(true);
    connect(miTrayMiniMeter, &QAction::triggered, this, [this](bool on) { SetMiniMeterShown(on); });
    miTrayClickThrough = trayMenu_->addAction(QString());
    SetTranslatedText(miTrayClickThrough, Context, ClickThroughText);
    miTrayClickThrough->setObjectName(QStringLiteral("miClickThrough"));
    miTrayClickThrough->setCheckable(true);
    connect(miTrayClickThrough, &QAction::triggered, this,
            [this](bool on) { SetMiniMeterClickThrough(on); });
    AddRateUnitMenu(trayMenu_);
    trayMenu_->addSeparator();
    miTrayStartAtLogin = trayMenu_->addAction(QString());
    SetTranslatedText(miTrayStartAtLogin, Context, StartAtLoginText);
    miTrayStartAtLogin->setObjectName(QStringLiteral("miStartAtLogin"));
    miTrayStartAtLogin->setCheckable(true);
    connect(miTrayStartAtLogin, &QAction::triggered, this,
            [this](bool on) { SetStartAtLogin(on); });
    miTrayCloseToTray = trayMenu_->addAction(QString());
    SetTranslatedText(miTrayCloseToTray, Context, CloseToTrayText);
    miTrayCloseToTray->setObjectName(QStringLiteral("miCloseToTray"));
    miTrayCloseToTray->setCheckable(true);
    connect(miTrayCloseToTray, &QAction::triggered, this, [this](bool on) { SetCloseToTray(on); });
    AddLanguageMenu(trayMenu_);
    trayMenu_->addSeparator();
    QAction* quit = trayMenu_->addAction(QString());
    SetTranslatedText(quit, Context, QuitText);
    quit->setObjectName(QStringLiteral("miQuit"));
    connect(quit, &QAction::triggered, this, [this] {
        BTNExitClick(this);
        // A hidden window's close ends no event loop of its own.
        QCoreApplication::quit();
    });
    // The ticks are read again at each opening, since the same settings can also be changed from
    // the meter's menu and the tab strip's. The call after it sets them for the first time.
    connect(trayMenu_, &QMenu::aboutToShow, this, [this] { RefreshTrayMenu(); });
    RefreshTrayMenu();
}

void TMainForm::ExtendMiniMeterMenu() {
    // The place is counted from the end: of n entries, the one at n - 2 is the separator. It has
    // to be looked up before anything is added, as an appended entry would shift the count.
    QMenu* menu = miniMeter_->ContextMenu();
    // Before the separator that leads to 关闭迷你窗口.
    QAction* before = menu->actions().value(menu->actions().size() - 2);
    // AddRateUnitMenu appends the submenu at the end, so its action is taken out and put in again
    // at the right place. removeAction does not delete it.
    QMenu* units = AddRateUnitMenu(menu);
    menu->removeAction(units->menuAction());
    menu->insertMenu(before, units);
    QAction* today = new QAction(menu);
    SetTranslatedText(today, Context, ShowTodayText);
    today->setObjectName(QStringLiteral("miShowToday"));
    today->setCheckable(true);
    today->setChecked(settings_.miniMeter.showToday);
    menu->insertAction(before, today);
    // The meter takes the choice first, since MiniMeterSettingsChanged reads the settings back
    // from it. The last snapshot is then shown again, so the change is seen without waiting for a
    // pass.
    connect(today, &QAction::triggered, this, [this](bool on) {
        miniMeter_->SetShowToday(on);
        MiniMeterSettingsChanged();
        ShowCompact(compactSnapshots_.Latest());
    });
}

// Adds the meter's two switches to the menu BuildInterfaceMenu makes. That menu is built anew for
// each opening, so the ticks are set once from the settings and the items are not kept for
// refreshing.
void TMainForm::AddCompactItems(QMenu& menu) {
    menu.addSeparator();
    QAction* shown = menu.addAction(QString());
    SetTranslatedText(shown, Context, MiniMeterText);
    shown->setObjectName(QStringLiteral("miMiniMeter"));
    shown->setCheckable(true);
    shown->setChecked(settings_.miniMeter.shown);
    connect(shown, &QAction::triggered, this, [this](bool on) { SetMiniMeterShown(on); });
    QAction* clickThrough = menu.addAction(QString());
    SetTranslatedText(clickThrough, Context, ClickThroughText);
    clickThrough->setObjectName(QStringLiteral("miClickThrough"));
    clickThrough->setCheckable(true);
    clickThrough->setChecked(settings_.miniMeter.clickThrough);
    connect(clickThrough, &QAction::triggered, this,
            [this](bool on) { SetMiniMeterClickThrough(on); });
}

void TMainForm::RefreshTrayMenu() {
    if (trayMenu_ == nullptr) {
        return;
    }
    ShownOrHidden();
    miTrayMiniMeter->setChecked(settings_.miniMeter.shown);
    miTrayClickThrough->setChecked(settings_.miniMeter.clickThrough);
    miTrayCloseToTray->setChecked(settings_.closeToTray);
    // Made at first need, here or in SetStartAtLogin, whichever runs first.
    if (!autostart_) {
        autostart_ = std::make_unique<TAutostart>();
    }
    // What is on disk: an entry removed outside Ostrel unticks the box.
    miTrayStartAtLogin->setChecked(autostart_->IsEnabled());
}

bool TMainForm::HasTray() const {
    return trayIcon_ != nullptr && trayIcon_->IsAvailable();
}

// Shows the window at once unless it is to start minimized and a tray is possible. With a tray
// already there it stays hidden; otherwise the tray has trayWait to appear before the window is
// shown after all.
void TMainForm::ShowAtStart(bool minimized, std::chrono::milliseconds trayWait) {
    if (!minimized || trayIcon_ == nullptr) {
        ShowWindow();
        return;
    }
    if (HasTray()) {
        return;
    }
    // A tray's answer comes after the event loop runs; none by then, no tray.
    waitingForTray_ = true;
    // ShowWindow and an arriving tray both lower waitingForTray_, and the timer then does nothing.
    // A window the user has opened and hidden again in the meantime is not brought back by it.
    QTimer::singleShot(trayWait, this, [this] {
        if (waitingForTray_ && !HasTray()) {
            ShowWindow();
        }
        waitingForTray_ = false;
    });
}

void TMainForm::ShowWindow() {
    waitingForTray_ = false;
    // show() would leave a minimized window minimized; showNormal() restores it.
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void TMainForm::HideWindow() {
    if (HasTray()) {
        hide();
    }
}

// Hides the window only when it is in use: visible, active and not minimized. One that lies behind
// others or is minimized is brought to the front instead, where the menu's item, which looks at
// isVisible() alone, would hide it.
void TMainForm::ToggleWindow() {
    if (isVisible() && isActiveWindow() && !isMinimized()) {
        HideWindow();
    } else {
        ShowWindow();
    }
}

// An arriving tray gets the current figures at once and ends the wait begun in ShowAtStart,
// leaving the window as it is. When the tray goes, a hidden window comes back, except during exit,
// when it is meant to stay closed.
void TMainForm::TrayAvailabilityChanged(bool available) {
    if (available) {
        // A panel that comes is sent the picture whatever it is.
        trayPictureGate_.Forget();
        ShowCompact(compactSnapshots_.Latest());
        waitingForTray_ = false;
    } else if (!isVisible() && !exiting_) {
        qCInfo(lcDesktop) << "the tray went away; showing the window";
        ShowWindow();
    }
}

// Catches every way the window can be hidden, not just HideWindow. By now isVisible() is false, so
// the item's text turns to "Show window".
void TMainForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ShownOrHidden();
}

void TMainForm::ShownOrHidden() {
    if (miTrayShowWindow != nullptr) {
        SetTranslatedText(miTrayShowWindow, Context, isVisible() ? HideWindowText : ShowWindowText);
    }
}

// The order matters when showing: the settings are applied before the meter appears, and it must
// be visible before ShowCompact, which skips a hidden one. The new state is read back from the
// meter at the end.
void TMainForm::SetMiniMeterShown(bool shown) {
    if (shown) {
        miniMeter_->ApplySettings(settings_.miniMeter);
        miniMeter_->show();
        ShowCompact(compactSnapshots_.Latest());
    } else {
        miniMeter_->hide();
    }
    MiniMeterSettingsChanged();
}

void TMainForm::SetMiniMeterClickThrough(bool on) {
    miniMeter_->SetClickThrough(on);
    MiniMeterSettingsChanged();
}

// Takes the meter's own settings as the truth and copies them to the tray's ticks and to
// settings_. One change may arrive twice, from the meter's signal and from a direct call; the
// second finds nothing different and saves nothing.
void TMainForm::MiniMeterSettingsChanged() {
    const TMiniMeterSettings now = miniMeter_->Settings();
    // CreateTrayMenu makes both items, so one test covers the two.
    if (miTrayMiniMeter != nullptr) {
        miTrayMiniMeter->setChecked(now.shown);
        miTrayClickThrough->setChecked(now.clickThrough);
    }
    if (settings_.miniMeter != now) {
        settings_.miniMeter = now;
        SettingsChanged();
    }
}

// The ticks are set even if the unit stays the same. A click on "Bits" in the tray's menu changes
// the ticks of that menu's group alone; the loop carries them over to the meter's menu.
void TMainForm::SetRateUnit(TRateUnit unit) {
    for (QAction* item : rateUnitActions_) {
        item->setChecked(item->data().toInt() == static_cast<int>(unit));
    }
    if (settings_.rateUnit != unit) {
        settings_.rateUnit = unit;
        SettingsChanged();
        ShowCompact(compactSnapshots_.Latest());
    }
}

void TMainForm::SetCloseToTray(bool on) {
    if (miTrayCloseToTray != nullptr) {
        miTrayCloseToTray->setChecked(on);
    }
    if (settings_.closeToTray != on) {
        settings_.closeToTray = on;
        SettingsChanged();
    }
}

void TMainForm::SetStartAtLogin(bool on) {
    if (!autostart_) {
        autostart_ = std::make_unique<TAutostart>();
    }
    // The refresh that follows asks IsEnabled again, so the tick shows what took effect, not
    // merely what was clicked.
    autostart_->SetEnabled(on);
    RefreshTrayMenu();
}

// Feeds the icon and the meter. It runs for each snapshot made, and again with the latest one when
// the unit, the meter or the tray changes, so it must do no harm when repeated.
void TMainForm::ShowCompact(const TCompactSnapshot& snapshot) {
    // The separators are asked of the system once, by this method or NotifyAllowances, and kept
    // for both.
    if (!compactSeparators_) {
        compactSeparators_ = SystemNumberSeparators();
    }
    const TNumberSeparators& separators = *compactSeparators_;
    // In and out added together. An unknown usage stays empty and is not turned into zero.
    const std::optional<std::uint64_t> today =
        snapshot.TodayUsage ? std::optional(snapshot.TodayUsage->Both()) : std::nullopt;
    if (trayIcon_ != nullptr) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Qt may have no primary screen for the moment; the ratio is then taken as 1.
        const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
        const TTrayPictureKey key = TrayPictureKey(
            snapshot.InPerSec, snapshot.OutPerSec,
            TrayScale(snapshot.MinutePeakIn, snapshot.MinutePeakOut), TrayPictureSide, ratio);
        // The gate decides from the key and the time whether a new picture is due. If it returns
        // none, the icon keeps the one it has; the tool tip is set either way.
        if (const std::optional<QImage> picture = trayPictureGate_.Offer(key, MonotonicNow())) {
            trayIcon_->SetPicture(*picture);
        }
        TTrayToolTipFigures figures;
        if (snapshot.Selected) {
            figures.caption = QString::fromStdString(snapshot.Caption);
            figures.description = QString::fromStdString(snapshot.Description);
        }
        figures.downPerSecond = snapshot.InPerSec;
        figures.upPerSecond = snapshot.OutPerSec;
        figures.todayOctets = today;
        trayIcon_->SetToolTip(TrayToolTipText(figures, settings_.rateUnit, separators));
    }
    if (miniMeter_ && miniMeter_->isVisible()) {
        if (snapshot.Selected) {
            miniMeter_->ShowFigures({snapshot.InPerSec, snapshot.OutPerSec, today},
                                    settings_.rateUnit, separators);
        } else {
            miniMeter_->ShowNothing();
        }
    }
}

// Goes through the usage overview and sends a notification for an interface that has reached a
// higher level than the one last notified for its period.
void TMainForm::NotifyAllowances(std::chrono::steady_clock::time_point now) {
    // Only the window that records: another would repeat what it says.
    if (!usage_ || !usage_->IsRecording()) {
        return;
    }
    // The first call goes through, as no time is kept yet; later ones wait out the interval. The
    // time is set before the work, so a check that fails is not tried again at the very next pass.
    if (allowancesCheckedAt_ && now - *allowancesCheckedAt_ < TUsageRecorder::FlushInterval) {
        return;
    }
    allowancesCheckedAt_ = now;
    if (!compactSeparators_) {
        compactSeparators_ = SystemNumberSeparators();
    }
    const TNumberSeparators& separators = *compactSeparators_;
    try {
        TUsageStore& store = usage_->Store();
        for (const TInterfaceOverview& entry : usage_->Overview(TrafficNow())) {
            const unsigned level = NotifiedLevel(entry.Level);
            // Say the store holds 0 and the level is Warning: 0 >= 90 is false, so it is sent and
            // 90 kept. The next check stops at 90 >= 90, until Alarm brings 100. The mark belongs
            // to the interface and the period's start. Testing Allowance here also covers its
            // dereference in the message below.
            if (level == 0 || !entry.Settings.Allowance ||
                store.NotifiedPercent(entry.Identity, entry.Period.First) >= level) {
                continue;
            }
            // Kept first: a notification is better lost than repeated.
            store.SetNotifiedPercent(entry.Identity, entry.Period.First, level);
            if (notifier_ == nullptr) {
                notifier_ = new TDesktopNotifier(trayIcon_, this);
            }
            const QString name =
                QString::fromStdString(entry.Name.empty() ? entry.Identity : entry.Name);
            // The four values go into one arg() call, which fills the places in a single pass: a
            // "%2" inside an interface's name is left as it stands.
            notifier_->Send(tr("Ostrel: usage alert"),
                            tr("%1\n%2 used this period of %3 (%4 %)")
                                .arg(name,
                                     QString::fromStdString(
                                         FormatByteCount(entry.ThisPeriod.Both(), separators)),
                                     QString::fromStdString(
                                         FormatByteCount(*entry.Settings.Allowance, separators)),
                                     ShareText(entry.SharePercent, separators)));
        }
    } catch (const std::exception& error) {
        // An exception ends this round for the remaining interfaces too. Those already marked stay
        // marked, and the others are looked at again after the interval.
        qCWarning(lcDesktop).noquote() << "cannot check the allowances:" << error.what();
    }
}
