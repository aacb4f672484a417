// The history page: two toggles for the span and the graph of the selected
// record's recent traffic, with the tab strip below while the page is in
// front. The graph is given a snapshot of the record only then, after each
// pass and each change of the record or the span; when the record goes, or
// another is selected out of sight, it is given an empty one.
#include "MainFormUnit.h"

#include "HistorySnapshot.h"
#include "TFormAlign.h"
#include "THistoryGraph.h"
#include "TPageControl.h"
#include "TTabSet.h"

#include <QToolButton>

#include <cstdint>
#include <optional>

namespace {

// The toggles' row above the graph.
constexpr int ToggleRowHeight = 28;

// What the graph shows of `traffic` (none: nothing) now.
THistorySnapshot SnapshotOf(const TTraffic* traffic, THistorySpan span) {
    if (traffic == nullptr) {
        return EmptyHistorySnapshot(span);
    }
    return TakeHistorySnapshot(*traffic, span, TrafficNow(), MonotonicNow());
}

QToolButton* MakeToggle(QWidget* parent, const char* name, const QRect& geometry) {
    auto* toggle = new QToolButton(parent);
    toggle->setObjectName(QString::fromLatin1(name));
    toggle->setGeometry(geometry);
    toggle->setCheckable(true);
    toggle->setAutoExclusive(true);
    toggle->setFocusPolicy(Qt::StrongFocus);
    return toggle;
}

} // namespace

void TMainForm::CreateHistoryPage() {
    tsHistory = new TTabSheet(pc);
    tsHistory->setObjectName(QStringLiteral("tsHistory"));
    pc->AddPage(tsHistory, QStringLiteral("History"));

    sbFiveMinutes = MakeToggle(tsHistory, "sbFiveMinutes", {8, 4, 64, 20});
    sbFiveMinutes->setText(QStringLiteral("5 min"));
    sbOneHour = MakeToggle(tsHistory, "sbOneHour", {76, 4, 64, 20});
    sbOneHour->setText(QStringLiteral("1 hour"));

    HistoryGraph = new THistoryGraph(tsHistory);
    HistoryGraph->setObjectName(QStringLiteral("HistoryGraph"));
    HistoryGraph->setGeometry(0, ToggleRowHeight, 473, 247);
    SetHistorySpan(THistorySpan::FiveMinutes);

    QObject::connect(sbFiveMinutes, &QToolButton::clicked, this,
                     [this] { SetHistorySpan(THistorySpan::FiveMinutes); });
    QObject::connect(sbOneHour, &QToolButton::clicked, this,
                     [this] { SetHistorySpan(THistorySpan::OneHour); });
}

void TMainForm::DockHistoryPage(TFormAlign& align) {
    align.AddSite(tsHistory, {0, ToggleRowHeight, 0, 0});
    align.Dock(HistoryGraph, TFormAlign::Align::Client);
}

THistorySpan TMainForm::HistorySpan() const {
    return HistoryGraph->Span();
}

void TMainForm::SetHistorySpan(THistorySpan span) {
    sbFiveMinutes->setChecked(span == THistorySpan::FiveMinutes);
    sbOneHour->setChecked(span == THistorySpan::OneHour);
    HistoryGraph->SetSnapshot(SnapshotOf(CurrentTraffic, span));
}

void TMainForm::PlaceTrafficTabs() {
    formAlign_->MoveDocked(TrafficTabs, pc->ActivePage() == tsHistory ? tsHistory : tsTraffic);
}

void TMainForm::ShowHistory() {
    if (pc->ActivePage() == tsHistory) {
        HistoryGraph->SetSnapshot(SnapshotOf(CurrentTraffic, HistorySpan()));
        return;
    }
    // Out of sight it keeps its last snapshot, but of no other record.
    const std::optional<std::uint32_t> shown = HistoryGraph->Snapshot().interfaceIndex;
    if (shown && (CurrentTraffic == nullptr || *shown != CurrentTraffic->InterfaceIndex)) {
        HistoryGraph->Clear();
    }
}
