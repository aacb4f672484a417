// The real window as a process of its own, for tests that stop and resume
// it: it polls on its own timer and clocks, selects the tab of the interface
// index given as its argument once that tab exists, and after every pass
// writes one line to standard output:
//   <ElapsedTicks> <InPerSec> <TotalIn>
// of that interface's record ("- - -" while it has none).
#include "MainFormUnit.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <interface index>\n", argv[0]);
        return 2;
    }
    const auto index = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    QApplication application(argc, argv);
    TMainForm form;
    // Connected after the form's own handler, so it sees the finished pass.
    QObject::connect(form.Timer, &QTimer::timeout, &form, [&form, index] {
        for (int i = 0; i < form.TrafficTabs->Count(); ++i) {
            const TTraffic* record = form.TrafficTabs->Object(i);
            if (record->InterfaceIndex == index) {
                form.TrafficTabs->SetTabIndex(i);
                std::printf("%llu %llu %llu\n",
                            static_cast<unsigned long long>(record->ElapsedTicks),
                            static_cast<unsigned long long>(record->InPerSec),
                            static_cast<unsigned long long>(record->TotalIn));
                std::fflush(stdout);
                return;
            }
        }
        std::printf("- - -\n");
        std::fflush(stdout);
    });
    form.show();
    return application.exec();
}
