// The one window of Ostrel: polls the interface table once a second, keeps
// one traffic record per interface in the tabs of TrafficTabs, shows the
// selected record and carries out the user's commands.
//
// Ownership: the tab strip's tabs are the only owners of the records;
// CurrentTraffic never owns. Everything runs on the GUI thread; the timer is
// stopped for the length of a pass, so passes never overlap.
//
// The class is one form, implemented by concern over several files:
// layout, polling, refresh, commands, captions and the history page.
#pragma once

#include "IPHLPAPI.h"
#include "InterfaceNames.h"
#include "ShownTexts.h"
#include "UsageRecorder.h"

#include <QLockFile>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;

class QPushButton;
class QTimer;
class QToolButton;
class TFormAlign;
class THistoryGraph;
class TLabeledEdit;
class TPageControl;
class TRzBitBtn;
class TRzURLLabel;
class TTabSet;
class TTabSheet;
class TTraffic;
class TUsageView;
enum class THistorySpan;

// Stands for the application manifest: the platform's visual styles are
// Qt's style here, so it carries no settings.
class TXPManifest : public QObject {
public:
    using QObject::QObject;
};

class TMainForm : public QWidget {
public:
    // Builds every component, then runs FormCreate; MainForm designates this
    // window before FormCreate runs.
    TMainForm();
    ~TMainForm() override;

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

    // The span the history page shows; one place, for whatever remembers it.
    THistorySpan HistorySpan() const;
    void SetHistorySpan(THistorySpan span);

protected:
    void changeEvent(QEvent* event) override;

private:
    void CreateComponents();
    void BindEvents();
    void CreateHistoryPage();
    void DockHistoryPage(TFormAlign& align);
    // The tab strip stands on the history page while it is in front, and on
    // the traffic page otherwise.
    void PlaceTrafficTabs();
    // Gives the graph the current record, and repaints it when in front.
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
    // Gives every connected record of the first `listedBefore` tabs the first
    // address of its index in `table` again when the table has changed, and
    // its tab the new caption.
    void FollowAddresses(TMibIPAddrArray table, int listedBefore);

    // Interface index -> record, kept in step with the tabs, so that matching
    // a row does not scan every tab.
    std::unordered_map<std::uint32_t, TTraffic*> trafficByIndex_;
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
    // What the refresh last wrote, so that it formats only what changed.
    TShownTexts shown_;
};

extern TMainForm* MainForm;
extern TTraffic* CurrentTraffic;
