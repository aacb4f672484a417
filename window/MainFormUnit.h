// The one window of Ostrel: polls the interface table once a second, keeps
// one traffic record per interface in the tabs of TrafficTabs, shows the
// selected record and carries out the user's commands.
//
// Ownership: the form owns every traffic record and keeps it in one place
// only, the object of the record's tab (TrafficTabs->Object): a record is
// made with its tab and freed by the form when it deletes that tab. Every
// other pointer to a record (CurrentTraffic, interfaces_) only refers to one
// a tab holds. Everything runs on the GUI thread; the timer is stopped for
// the length of a pass, so passes never overlap.
//
// A hidden interface (by the user, or as virtual while those are hidden)
// gets no record; what is hidden, the selection, the window's place and
// stacking are kept in the user's settings (WindowSettings.h), read when the
// window is made and written shortly after the user changes one of them.
//
// The class is one form, implemented by concern over several files:
// layout, polling, refresh, commands, captions, the history page, interfaces
// (hiding, the strip's menu, tool tips), settings and copying.
#pragma once

#include "CompactSnapshotFeed.h"
#include "IPHLPAPI.h"
#include "IPHelper.h"
#include "InterfaceNames.h"
#include "ShownTexts.h"
#include "TrayPicture.h"
#include "UsageRecorder.h"
#include "WindowSettings.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QTimer;
class QToolButton;
class TFormAlign;
class THistoryGraph;
class TAutostart;
class TDesktopNotifier;
class TLabeledEdit;
class TMiniMeter;
class TPageControl;
class TRzBitBtn;
class TRzURLLabel;
class TTabSet;
class TTabSheet;
class TTraffic;
class TTrayIcon;
class TUsageView;
enum class THistorySpan;

// Stands for the application manifest: the platform's visual styles are
// Qt's style here, so it carries no settings.
class TXPManifest : public QObject {
public:
    using QObject::QObject;
};

class TMainForm : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(TMainForm)

public:
    // Builds every component, then runs FormCreate; MainForm designates this
    // window before FormCreate runs.
    TMainForm();
    ~TMainForm() override;

    // The layout's names, and what each is on screen:
    //   pnlMain        everything above the bottom row; pnlBottom that row
    //   pc             the pages: tsTraffic (流量监控), tsHistory (历史),
    //                  tsUsage (用量), tsAbout (关于)
    //   TrafficTabs    the strip under the figures (and the history graph),
    //                  a tab per interface, captioned with its IPv4 address
    //   GroupBox       the frame around the traffic page's figures
    //   ledAdapterDescription, ledMACAddress, ledSpeed
    //                  its top row: description, MAC address, link speed
    //   gbTime         时间: ledStartedAt (开始时间), ledActiveFor (持续时间)
    //   gbIN, gbOUT    下载 and 上传: ledOctInSec / ledOctOUTSec (当前流量/秒,
    //                  "Oct" for octets), ledPeakINSec / ledPeakOUTSec (峰值),
    //                  ledAvgINSec / ledAvgOUTSec (平均), ledTotalIN /
    //                  ledTotalOUT (累计)
    //   StatusText     the cream line at the foot of the page: the record's
    //                  state
    //   BTNFreeze, BTNUnFreeze, BTNExit
    //                  the buttons 暂停, 继续 and 退出
    //   ClearCountersButton, RemoveInactiveButton
    //                  one place in the bottom row: clears the selected
    //                  record's figures while it is connected, removes it
    //                  once it is not
    //   cbOnTop        the check box 总在最前 (stay on top)
    //   sbFiveMinutes, sbOneHour
    //                  the history page's span toggles, 5 分钟 and 1 小时
    //   Image1         the About page's icon; Label1 the program's name,
    //                  Label2 its version; Label5 (主页:) and RzURLLabel4 the
    //                  home page link; Label6 (邮箱:) and RzURLLabel1 the
    //                  e-mail link
    //   Timer          the polling timer; XPManifest1 shows nothing
    QFrame* pnlMain;
    QFrame* pnlBottom;
    TPageControl* pc;
    TTabSheet* tsAbout;
    TTabSheet* tsTraffic;
    TTabSheet* tsUsage;
    TUsageView* UsageView;
    TTabSet* TrafficTabs;
    QGroupBox* GroupBox;
    TLabeledEdit* ledAdapterDescription;
    QPushButton* ClearCountersButton;
    TLabeledEdit* ledMACAddress;
    QGroupBox* gbIN;
    TLabeledEdit* ledOctInSec;
    TLabeledEdit* ledAvgINSec;
    TLabeledEdit* ledPeakINSec;
    TLabeledEdit* ledTotalIN;
    QGroupBox* gbOUT;
    TLabeledEdit* ledOctOUTSec;
    TLabeledEdit* ledAvgOUTSec;
    TLabeledEdit* ledPeakOUTSec;
    TLabeledEdit* ledTotalOUT;
    QTimer* Timer;
    QGroupBox* gbTime;
    TLabeledEdit* ledStartedAt;
    TLabeledEdit* ledActiveFor;
    QPushButton* RemoveInactiveButton;
    QLabel* StatusText;
    QCheckBox* cbOnTop;
    TLabeledEdit* ledSpeed;
    QLabel* Label5;
    TRzURLLabel* RzURLLabel4;
    QLabel* Label6;
    TRzURLLabel* RzURLLabel1;
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    TXPManifest* XPManifest1;
    TRzBitBtn* BTNFreeze;
    TRzBitBtn* BTNExit;
    TRzBitBtn* BTNUnFreeze;
    // The history page, between the traffic page and About.
    TTabSheet* tsHistory;
    QToolButton* sbFiveMinutes;
    QToolButton* sbOneHour;
    THistoryGraph* HistoryGraph;

    // Start-up and polling.
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void TimerTimer(QObject* Sender);
    void PollInterfaces();
    TTraffic* FindTraffic(std::uint32_t InterfaceIndex);
    void TrafficAdded(TTraffic* Sender);
    void TrafficTabsChange(QObject* Sender, int NewTab, bool& AllowChange);

    // Display refresh.
    void ShowCurrentTraffic();
    void ClearDisplay();
    void ledAdapterDescriptionChange(QObject* Sender);

    // User commands.
    void BTNFreezeClick(QObject* Sender);
    void BTNUnFreezeClick(QObject* Sender);
    void ClearCountersButtonClick(QObject* Sender);
    void RemoveInactiveButtonClick(QObject* Sender);
    void cbOnTopClick(QObject* Sender);
    void BTNExitClick(QObject* Sender);
    void pcChange(QObject* Sender);
    void TrafficFrozen(TTraffic* Sender);
    void TrafficUnfrozen(TTraffic* Sender);

    // Captions.
    void LocalizeCaptions();
    // Every text of the window again, in the language now in force.
    void RetranslateTexts();
    // The "语言 / Language" submenu, the same in every language.
    void AddLanguageMenu(QMenu* menu);

    // The span the history page shows; one place, for whatever remembers it.
    THistorySpan HistorySpan() const;
    void SetHistorySpan(THistorySpan span);

    // Interfaces: the strip's menu, hiding and showing, moving between tabs.
    // The menu for the tab at `MousePos` (strip coordinates), popped up there.
    void TrafficTabsContextPopup(const QPoint& MousePos);
    // The menu as TrafficTabsContextPopup shows it, for tab `tab` (-1 none).
    QMenu* BuildInterfaceMenu(int tab);
    void HideInterface(int tab);
    void SetHideVirtual(bool hide);
    void ShowAllInterfaces();
    // Selects the interface's tab; a hidden one is shown again, and selected
    // when the next pass has made its record.
    void ChooseInterface(const std::string& identity);
    void SelectNextTab();
    void SelectPreviousTab();

    // Copying: the traffic page's figures as plain text, one line a field.
    QString TrafficPageText() const;
    void CopyTrafficPage();
    void tsTrafficContextPopup(const QPoint& MousePos);

    // Settings as they stand (written shortly after a change, and when the
    // window goes), and the history page's part of them.
    const TWindowSettings& Settings() const { return settings_; }
    void HistorySpanChosen(THistorySpan span);
    // Writes a pending change now.
    void SaveSettings();

    // The identity of the interface of tab `tab`, or empty.
    std::string TabIdentity(int tab) const;

    // The compact views' snapshot of the selected interface: made after
    // every pass and every change of the selection or of its record.
    TCompactSnapshotFeed& CompactSnapshots() { return compactSnapshots_; }
    void MakeCompactSnapshot();

    // Writes the usage counted so far now, as before the end of a session.
    void FlushUsage();

    // The desktop companions (MainFormDesktop.cpp): the tray icon, made when
    // a session bus or notification area is there (null otherwise), its
    // menu, and the mini meter.
    TTrayIcon* TrayIcon() const { return trayIcon_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    TMiniMeter* MiniMeter() const { return miniMeter_.get(); }
    // Whether a tray shows the icon now, so that the window may be hidden.
    bool HasTray() const;
    // The first showing: hidden when `minimized` and a tray shows the icon
    // within `trayWait`, else shown.
    void ShowAtStart(bool minimized, std::chrono::milliseconds trayWait = StartTrayWait);
    static constexpr std::chrono::milliseconds StartTrayWait{3000};
    void ShowWindow();
    // Does nothing without a tray to bring the window back.
    void HideWindow();
    // The tray icon's click: hides the window when shown and active, else
    // shows and raises it.
    void ToggleWindow();
    void SetMiniMeterShown(bool shown);
    void SetMiniMeterClickThrough(bool on);
    void SetRateUnit(TRateUnit unit);
    void SetCloseToTray(bool on);
    void SetStartAtLogin(bool on);
    // Updates the tray menu's texts and check boxes (start at login is read
    // from disk), as when the menu opens.
    void RefreshTrayMenu();

    // The user's choice of language: in force at once, and remembered.
    void ChooseLanguage(TLanguage language);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateComponents();
    void BindEvents();
    void CreateHistoryPage();
    void DockHistoryPage(TFormAlign& align);
    // The tab strip stands on the history page while it is in front, and on
    // the traffic page otherwise.
    void PlaceTrafficTabs();
    // Gives the graph a snapshot of the current record while its page is in
    // front; out of sight, takes any other record's from it.
    void ShowHistory();
    // Frees every record with its tab; CurrentTraffic becomes none.
    void FreeAllTraffic();

    // Usage: the page, the recorder of the data folder's store, the pass's
    // counters for it, and its refresh while the page is in front.
    void CreateUsagePage();
    void OpenUsage();
    void RecordUsage(const TMIBIfRow2Array& rows, std::chrono::steady_clock::time_point now);
    void CloseUsage();
    void ShowUsage();
    // Shows the figures of `identity` (empty: none) on the usage page.
    void ShowUsageOf(const std::string& identity);
    // Hands the usage page every interface's figures again.
    void ShowUsageList();
    // The interfaces of the store without a tab: hidden by the user, or
    // present and hidden as virtual.
    std::unordered_set<std::string> HiddenUsageIdentities();
    // Today's usage for the snapshot, read again when TodayUsageAge old.
    std::optional<TUsageTotals> TodayUsage(const std::string& identity);
    void NoteTodayUsage(const std::string& identity, const TUsageTotals& totals);
    // Gives every connected record of the first `listedBefore` tabs the first
    // address of its index in `table` again when the table has changed, and
    // its tab the new caption.
    void FollowAddresses(TMibIPAddrArray table, int listedBefore);
    // Takes a new unicast table, and the tool tips of connected records with
    // it when it differs from the last.
    void FollowUnicastAddresses(TMibUnicastAddressArray table);
    // The tab's tool tip from what is known of its interface now; kept, so
    // that the tool tip of a tab whose interface is gone can be told again
    // in another language.
    QString TabHint(const TTraffic& traffic);
    QString KeptTabHint(const TTraffic& traffic) const;

    // Deletes every record (and its tab) that `hide` picks; the selection
    // stays on its record, or moves to the tab that took the place of the
    // selected one.
    template <typename Pick> void RemoveTabs(Pick hide);
    // Whether the pass must make no record for this row.
    bool IsHidden(const MIB_IF_ROW2& row);
    // After a pass: selects the tab of the interface waiting to be selected.
    void SelectWanted();
    // A user's choice of tab, kept in the settings.
    void UserSelected();

    void CreateDesktop();
    void CreateTrayMenu();
    void ExtendMiniMeterMenu();
    // 迷你窗口 and 鼠标穿透 in the strip's menu, for desktops without a tray.
    void AddCompactItems(QMenu& menu);
    QMenu* AddRateUnitMenu(QMenu* menu);
    void DestroyDesktop();
    void ShowCompact(const TCompactSnapshot& snapshot);
    void TrayAvailabilityChanged(bool available);
    // The tray menu's 显示窗口 says 隐藏窗口 while the window is shown.
    void ShownOrHidden();
    void MiniMeterSettingsChanged();
    // After a recording pass, at most once a FlushInterval: one notification
    // per interface when its period first reaches 90 % of its allowance, and
    // when it first passes 100 %, kept in the store.
    void NotifyAllowances(std::chrono::steady_clock::time_point now);

    void LoadSettings();
    void SettingsChanged();
    // Keyboard context-menu requests open the strip's menu.
    void ForwardMenuKey(const QContextMenuEvent& event);

    // What the window knows of the interface of each record, by index, so
    // that matching a row does not scan every tab.
    struct TShownInterface {
        TTraffic* traffic = nullptr;
        std::string identity;
        bool isVirtual = false;
        TInterfaceKind kind = TInterfaceKind::Other;
        ULONG type = 0;
    };
    std::unordered_map<std::uint32_t, TShownInterface> interfaces_;
    // The interface of the record being made, for TrafficAdded.
    TShownInterface adding_;
    bool polling_ = false;
    // Addresses of each interface index for the tool tips, from the last
    // unicast table.
    TMibUnicastAddressArray unicast_;
    std::unordered_map<std::uint32_t, std::vector<std::string>> addressTexts_;
    struct THintFacts {
        TInterfaceKind kind = TInterfaceKind::Other;
        ULONG type = 0;
        std::vector<std::string> addresses;
    };
    std::unordered_map<const TTraffic*, THintFacts> hintFacts_;

    TWindowSettings settings_;
    QString settingsPath_;
    bool settingsUnreadable_ = false;
    QTimer* settingsSave_ = nullptr;
    // While set, changes come from the settings, not the user.
    bool applyingSettings_ = false;
    // The interface to select once its tab exists: the one of the settings
    // until the user selects another, or one chosen while hidden.
    std::string wantedSelection_;
    // When the window was shown; moves soon after are the window system
    // placing it, later ones the user's.
    std::optional<std::chrono::steady_clock::time_point> shownAt_;
    QPointer<QMenu> interfaceMenu_;
    QShortcut* nextTab_ = nullptr;
    QShortcut* previousTab_ = nullptr;
    QShortcut* copyPage_ = nullptr;
    // Docks and anchors the controls; gone before the controls are.
    TFormAlign* formAlign_ = nullptr;
    // When the last pass that read a table ran, to count the intervals the
    // next one covers.
    std::optional<std::chrono::steady_clock::time_point> lastPassAt_;
    // The address table as the captions last followed it.
    TMibIPAddrArray addresses_;
    // Identities and names of the listed interfaces, for usage and records.
    TInterfaceNames interfaceNames_;
    std::unique_ptr<QLockFile> usageLock_;
    std::unique_ptr<TUsageRecorder> usage_;
    std::vector<TUsageSample> usageSamples_;
    std::optional<std::chrono::steady_clock::time_point> lockTriedAt_;
    // Today's usage of one interface as last read, for the snapshot.
    struct TTodayUsage {
        std::string identity;
        TUsageTotals totals;
        std::optional<std::chrono::steady_clock::time_point> readAt;
    };
    TTodayUsage todayUsage_;
    // When the usage page's list was last handed over; none while the page
    // is not in front, so that it is handed again when it comes.
    std::optional<std::chrono::steady_clock::time_point> usageListAt_;
    // The interface the user chose in the usage page's list, and the
    // window's selection then: a new selection takes the page back to it.
    std::string usageChosen_;
    std::string usageChosenWhile_;
    TCompactSnapshotFeed compactSnapshots_;
    TTrayIcon* trayIcon_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* miTrayShowWindow = nullptr;
    QAction* miTrayMiniMeter = nullptr;
    QAction* miTrayClickThrough = nullptr;
    QAction* miTrayStartAtLogin = nullptr;
    QAction* miTrayCloseToTray = nullptr;
    QList<QAction*> rateUnitActions_;
    TTrayPictureGate trayPictureGate_;
    std::unique_ptr<TMiniMeter> miniMeter_;
    std::unique_ptr<TAutostart> autostart_;
    TDesktopNotifier* notifier_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> allowancesCheckedAt_;
    // Set by the Exit button and the tray's 退出: the close box may only hide.
    bool exiting_ = false;
    // The window waits hidden for a tray (--minimized).
    bool waitingForTray_ = false;
    std::optional<TNumberSeparators> compactSeparators_;
    // What the refresh last wrote, so that it formats only what changed.
    TShownTexts shown_;
};

extern TMainForm* MainForm;
extern TTraffic* CurrentTraffic;
