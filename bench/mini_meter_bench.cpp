// The mini meter's repaint after a pass beside the traffic page's: each is
// handed a second's new figures and drawn offscreen at its own size.
// Budget: the meter no dearer than the page.
#include "DataFolder.h"
#include "DisplayText.h"
#include "MainFormUnit.h"
#include "TLabeledEdit.h"
#include "TMiniMeter.h"
#include "TPageControl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

void Draw(QWidget& widget, QImage& frame) {
    QPainter painter(&frame);
    widget.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
}

QImage FrameFor(const QWidget& widget) {
    QImage frame(widget.size() * widget.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(widget.devicePixelRatio());
    return frame;
}

// Figures that change every second and now and then in width.
std::uint64_t Figure(std::uint64_t second, std::uint64_t salt) {
    return (second * 7919 + salt) % (second % 5 == 0 ? 1'000'000'000 : 100'000);
}

void MiniMeterRepaint(benchmark::State& state) {
    const auto unit = static_cast<TRateUnit>(state.range(0));
    const bool today = state.range(1) != 0;
    TMiniMeter meter;
    meter.SetShowToday(today);
    meter.show();
    const TNumberSeparators separators = SystemNumberSeparators();
    QImage frame = FrameFor(meter);
    std::uint64_t second = 0;
    for (auto _ : state) {
        ++second;
        TMiniMeterFigures figures{Figure(second, 1), Figure(second, 2), std::nullopt};
        if (today) {
            figures.todayOctets = second * 1'000'003;
        }
        meter.ShowFigures(figures, unit, separators);
        Draw(meter, frame);
    }
}
BENCHMARK(MiniMeterRepaint)
    ->ArgsProduct({{static_cast<int>(TRateUnit::Bytes), static_cast<int>(TRateUnit::Bits)}, {0, 1}})
    ->ArgNames({"unit", "today"});

// The traffic page's fields that a pass changes: the eight figures and the
// time counted.
void TrafficPageRepaint(benchmark::State& state) {
    TMainForm form;
    form.show();
    form.pc->SetActivePage(form.tsTraffic);
    const TNumberSeparators separators = SystemNumberSeparators();
    const std::array<TLabeledEdit*, 8> figures = {
        form.ledOctInSec,  form.ledAvgINSec,  form.ledPeakINSec,  form.ledTotalIN,
        form.ledOctOUTSec, form.ledAvgOUTSec, form.ledPeakOUTSec, form.ledTotalOUT};
    QWidget& page = *form.tsTraffic;
    QImage frame = FrameFor(page);
    std::uint64_t second = 0;
    for (auto _ : state) {
        ++second;
        std::uint64_t salt = 0;
        for (TLabeledEdit* field : figures) {
            field->setText(
                QString::fromStdString(FormatByteCount(Figure(second, ++salt), separators)));
        }
        form.ledActiveFor->setText(QString::number(second));
        Draw(page, frame);
    }
}
BENCHMARK(TrafficPageRepaint);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir settings;
    qputenv("OSTREL_CONFIG_DIR", settings.path().toLocal8Bit());
    const QApplication application(argc, argv);
    // The form would record usage: not into the user's store.
    const TDataFolderScope dataFolder{QString()};
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
