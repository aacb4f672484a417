// The compact views' snapshot of the selected interface, made once a pass.
#include "MainFormUnit.h"

#include "CompactSnapshot.h"
#include "TrafficUnit.h"

void TMainForm::MakeCompactSnapshot() {
    const std::optional<TUsageTotals> today =
        CurrentTraffic != nullptr ? TodayUsage(CurrentTraffic->Identity) : std::nullopt;
    compactSnapshots_.Publish([&today](TCompactSnapshot& snapshot) {
        FillCompactSnapshot(snapshot, CurrentTraffic, today);
    });
}
