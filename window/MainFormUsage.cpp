// The usage page and what feeds it: every pass hands the counters of every
// interface to the usage recorder, which keeps daily and hourly totals in
// the store of the data folder, and the counters with this boot's identity
// so that a later start counts what flowed meanwhile. Only the window that
// holds the folder's lock records; the other shows what is stored and takes
// over when the first one exits.
#include "MainFormUnit.h"

#include "BootIdentity.h"
#include "DataFolder.h"
#include "IPHelper.h"
#include "TPageControl.h"
#include "TUsageView.h"
#include "TrafficUnit.h"
#include "UsageRecorder.h"
#include "WindowLog.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <filesystem>
#include <utility>

namespace {

// How often a window that does not record tries the lock again.
constexpr std::chrono::seconds LockRetry{10};

std::filesystem::path PathOf(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// OSTREL_BOOT_ID, a hook for tests, stands for the platform's boot identity.
std::string ThisBoot(TUsageStore& store) {
    if (const QByteArray injected = qgetenv("OSTREL_BOOT_ID"); !injected.isEmpty()) {
        return injected.toStdString();
    }
    return BootIdentity(store.LatestBootIdentity());
}

void LogNotes(TUsageRecorder& recorder) {
    for (const std::string& note : recorder.TakeNotes()) {
        qCInfo(lcUsage).noquote() << QString::fromStdString(note);
    }
}

} // namespace

void TMainForm::CreateUsagePage() {
    tsUsage = new TTabSheet(pc);
    tsUsage->setObjectName(QStringLiteral("tsUsage"));
    UsageView = new TUsageView(tsUsage);
    UsageView->setObjectName(QStringLiteral("UsageView"));
    UsageView->setGeometry(0, 0, TUsageView::PageWidth, TUsageView::PageHeight);
    QObject::connect(UsageView, &TUsageView::SettingsEdited, this,
                     [this](const std::string& identity, const TInterfaceSettings& settings) {
                         if (usage_) {
                             usage_->SetSettings(identity, settings);
                             // The list's share follows the new allowance.
                             ShowUsageList();
                             ShowUsageOf(identity);
                         }
                     });
    QObject::connect(UsageView, &TUsageView::InterfaceSelected, this,
                     [this](const std::string& identity) {
                         usageChosen_ = identity;
                         usageChosenWhile_ =
                             CurrentTraffic != nullptr ? CurrentTraffic->Identity : std::string();
                         ShowUsageOf(identity);
                     });
    QObject::connect(UsageView, &TUsageView::HoursDayPicked, this,
                     [this](const std::string& identity, TDay) { ShowUsageOf(identity); });
}

void TMainForm::OpenUsage() {
    const QString folder = DataFolder();
    if (folder.isEmpty()) {
        return;
    }
    // The folder holds what the interfaces carried: the user's alone.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        qCWarning(lcUsage).noquote() << "cannot make the data folder" << folder;
    }
    usageLock_ = std::make_unique<QLockFile>(folder + QStringLiteral("/usage.lock"));
    // Held for the window's life: only a lock whose process is gone is stale.
    usageLock_->setStaleLockTime(0);
    const bool holdsLock = usageLock_->tryLock(0);
    usage_ = std::make_unique<TUsageRecorder>(PathOf(UsageStorePath(folder)));
    const std::string message = usage_->Open(holdsLock);
    if (!message.empty()) {
        qCWarning(lcUsage).noquote() << QString::fromStdString(message);
    }
    try {
        usage_->SetBootIdentity(ThisBoot(usage_->Store()));
    } catch (const std::exception& error) {
        // Without it nothing is counted across a restart, the rest works.
        qCWarning(lcUsage).noquote() << "cannot tell this boot:" << error.what();
    }
}

void TMainForm::RecordUsage(const TMIBIfRow2Array& rows,
                            std::chrono::steady_clock::time_point now) {
    if (!usage_) {
        return;
    }
    usageSamples_.clear();
    for (const MIB_IF_ROW2& row : rows) {
        const TInterfaceTexts& texts = interfaceNames_.Of(row);
        usageSamples_.push_back({texts.Identity, texts.Name, texts.Description, row.InOctets,
                                 row.OutOctets, LinkSpeed(row), row.InterfaceIndex});
    }
    if (!usage_->IsRecording() && (!lockTriedAt_ || now - *lockTriedAt_ >= LockRetry)) {
        lockTriedAt_ = now;
        if (usageLock_->tryLock(0)) {
            usage_->SetRecording(true);
        }
    }
    const TUsageStatus before = usage_->Status();
    usage_->Record(usageSamples_, now, TrafficNow());
    const TUsageStatus after = usage_->Status();
    if (after.State == TRecordingState::NotRecorded &&
        (before.State != after.State || before.Reason != after.Reason)) {
        qCWarning(lcUsage).noquote()
            << "usage is not recorded:" << QString::fromStdString(after.Reason);
    }
    LogNotes(*usage_);
    NotifyAllowances(now);
}

void TMainForm::FlushUsage() {
    if (usage_ && usage_->IsRecording() && !usage_->Flush()) {
        qCWarning(lcUsage).noquote()
            << "usage is not recorded:" << QString::fromStdString(usage_->Status().Reason);
    }
}

void TMainForm::CloseUsage() {
    UsageView->ShowNothing();
    usageListAt_.reset();
    todayUsage_ = {};
    if (usage_) {
        usage_->Close();
        usage_.reset();
    }
    usageLock_.reset();
}

void TMainForm::ShowUsage() {
    if (pc->ActivePage() != tsUsage) {
        usageListAt_.reset();
        return;
    }
    // The list costs a read of every interface: once a flush is enough.
    if (usage_ &&
        (!usageListAt_ || MonotonicNow() - *usageListAt_ >= TUsageRecorder::FlushInterval)) {
        ShowUsageList();
    }
    const std::string selected =
        CurrentTraffic != nullptr ? CurrentTraffic->Identity : std::string();
    if (usageChosenWhile_ != selected) {
        usageChosen_.clear();
    }
    std::string identity = usageChosen_.empty() ? selected : usageChosen_;
    if (identity.empty()) {
        identity = UsageView->FirstListed();
    }
    ShowUsageOf(identity);
}

void TMainForm::ShowUsageList() {
    if (!usage_) {
        return;
    }
    usageListAt_ = MonotonicNow();
    UsageView->ShowInterfaces(usage_->Overview(TrafficNow()), HiddenUsageIdentities());
}

std::unordered_set<std::string> TMainForm::HiddenUsageIdentities() {
    std::unordered_set<std::string> hidden(settings_.hidden.begin(), settings_.hidden.end());
    if (!settings_.hideVirtual) {
        return hidden;
    }
    // Which interfaces are virtual only the tables say, for those present.
    TMIBIfRow2Array rows;
    ReadInterfaceTable2(rows);
    for (const MIB_IF_ROW2& row : rows) {
        if (interfaces_.count(row.InterfaceIndex) == 0 && IsHidden(row)) {
            hidden.insert(interfaceNames_.Of(row).Identity);
        }
    }
    return hidden;
}

void TMainForm::ShowUsageOf(const std::string& identity) {
    if (!usage_ || identity.empty()) {
        UsageView->ShowNothing();
        return;
    }
    if (!usageListAt_) {
        ShowUsageList();
    }
    const TDateTime now = TrafficNow();
    TUsageSummary summary = usage_->Summary(identity, now);
    NoteTodayUsage(identity, summary.Today);
    UsageView->Show(identity, std::move(summary), usage_->Status(), LocalDay(now));
    const TDay hoursDay = UsageView->HoursDay();
    UsageView->ShowHours(hoursDay, usage_->DayHours(identity, hoursDay));
}

std::optional<TUsageTotals> TMainForm::TodayUsage(const std::string& identity) {
    if (!usage_ || identity.empty()) {
        return std::nullopt;
    }
    if (!todayUsage_.readAt || todayUsage_.identity != identity ||
        MonotonicNow() - *todayUsage_.readAt >= TodayUsageAge) {
        NoteTodayUsage(identity, usage_->Summary(identity, TrafficNow()).Today);
    }
    return todayUsage_.totals;
}

void TMainForm::NoteTodayUsage(const std::string& identity, const TUsageTotals& totals) {
    todayUsage_.identity = identity;
    todayUsage_.totals = totals;
    todayUsage_.readAt = MonotonicNow();
}
