// The history page: two toggles for the span and the graph of the selected
// record's recent traffic, with the tab strip below while the page is in
// front. The graph paints only then; in the other pages' passes it is only
// handed the current record.
#include "MainFormUnit.h"

#include "TFormAlign.h"
#include "THistoryGraph.h"
#include "TPageControl.h"
#include "TTabSet.h"

#include <QToolButton>

namespace {

// The toggles' row above the graph.
constexpr int ToggleRowHeight = 28;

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
    HistoryGraph->SetSpan(span);
}

void TMainForm::PlaceTrafficTabs() {
    formAlign_->MoveDocked(TrafficTabs, pc->ActivePage() == tsHistory ? tsHistory : tsTraffic);
}

void TMainForm::ShowHistory() {
    HistoryGraph->SetTraffic(CurrentTraffic);
    if (pc->ActivePage() == tsHistory) {
        HistoryGraph->Refresh();
    }
}
