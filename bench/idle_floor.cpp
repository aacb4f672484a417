// What any Qt window on this machine costs for waking once a second, as the
// side-by-side script's yardstick for the Ostrel window: a window of the
// same size whose timer fires every 1000 ms and then
//   wake   does nothing,
//   fill   repaints one opaque field of the size of the duration field,
//   text   does the same and draws a short text that changes every time.
// It reads no interface table; the difference to the Ostrel window is the
// window's own work.
//
//   idle_floor wake|fill|text
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class TField : public QWidget {
public:
    TField(QWidget* parent, bool withText) : QWidget(parent), withText_(withText) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void Tick() {
        ++ticks_;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xFF, 0xFB, 0xF0));
        if (withText_) {
            painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("00:%1").arg(ticks_ % 60, 2, 10, QLatin1Char('0')));
        }
    }

private:
    bool withText_;
    int ticks_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "wake") != 0 && std::strcmp(mode, "fill") != 0 &&
        std::strcmp(mode, "text") != 0) {
        std::fprintf(stderr, "usage: idle_floor wake|fill|text\n");
        return 2;
    }
    QApplication application(argc, argv);
    QWidget window;
    window.resize(491, 381);
    auto* field = new TField(&window, std::strcmp(mode, "text") == 0);
    field->setGeometry(172, 97, 113, 19);
    window.show();
    QTimer timer;
    timer.setInterval(1000);
    if (std::strcmp(mode, "wake") != 0) {
        QObject::connect(&timer, &QTimer::timeout, field, [field] { field->Tick(); });
    }
    timer.start();
    return application.exec();
}
