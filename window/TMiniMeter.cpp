/*
 * Draws a small window that stays on top, with two rate lines and an optional usage line, and
 * turns mouse and menu input into changed settings. Figures come in through ShowFigures, become
 * texts in MiniMeterTexts and land in labels whose minimum width FitFigures has measured
 * beforehand. The setters change settings_ and emit nothing themselves; the menu handlers and
 * KeepPlace add SettingsChanged. Moves that apply or restore a place run under placing_, so that
 * moveEvent does not take them for the user's.
 */
#include "TMiniMeter.h"

#include "DisplayText.h"
#include "TranslatedText.h"
#include "WindowColours.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const char* const Context = "TMiniMeter";
const char* const ShowWindowText = QT_TRANSLATE_NOOP("TMiniMeter", "Show window");
const char* const OpacityText = QT_TRANSLATE_NOOP("TMiniMeter", "Opacity");
const char* const ClickThroughText = QT_TRANSLATE_NOOP("TMiniMeter", "Click through");
const char* const CloseText = QT_TRANSLATE_NOOP("TMiniMeter", "Close mini meter");
const QString DownArrow = QStringLiteral("↓ ");
const QString UpArrow = QStringLiteral("↑ ");
const QString NoFigure = QStringLiteral("—");
const QString OpacityItemText = QStringLiteral("%1 %");

const QColor BorderColour{0x80, 0x80, 0x80};

// Rates whose texts are the longest of their unit, in either rate unit:
// the label is as wide as the widest, so a figure never moves its digits.
constexpr std::uint64_t WidestRates[] = {
    1'023, 1'048'575, 1'073'741'823, 1'099'511'627'775, 124'999'999, 124'999'999'999};

// The primary screen goes first and the loop then skips it, so it is listed once. Without any
// screen the list is empty.
std::vector<TScreenArea> Screens() {
    std::vector<TScreenArea> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        screens.push_back({primary->name().toStdString(), primary->availableGeometry()});
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            screens.push_back({screen->name().toStdString(), screen->availableGeometry()});
        }
    }
    return screens;
}

bool SameSeparators(const TNumberSeparators& a, const TNumberSeparators& b) {
    return a.thousands == b.thousands && a.decimal == b.decimal;
}

} // namespace

// The optional is tested, not its number: a usage of 0 still gives a today line, and only an
// absent one leaves the text empty.
TMiniMeterTexts MiniMeterTexts(const TMiniMeterFigures& figures, TRateUnit unit,
                               const TNumberSeparators& separators) {
    TMiniMeterTexts texts;
    texts.down = DownArrow + RateText(figures.downPerSecond, unit, separators);
    texts.up = UpArrow + RateText(figures.upPerSecond, unit, separators);
    if (figures.todayOctets) {
        texts.today = TMiniMeter::tr("Today") + QLatin1Char(' ') +
                      QString::fromStdString(FormatByteCount(*figures.todayOctets, separators));
    }
    return texts;
}

TMiniMeter::TMiniMeter()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("MiniMeter"));
    SetPaletteColour(this, QPalette::Window, clCream);
    // paintEvent fills the whole window itself, border included.
    setAutoFillBackground(false);

    const QFont figures = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const auto label = [this, &figures](const char* name, const QColor& colour) {
        auto* shown = new QLabel(this);
        shown->setObjectName(QLatin1String(name));
        shown->setTextFormat(Qt::PlainText);
        shown->setFont(figures);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SetPaletteColour(shown, QPalette::WindowText, colour);
        return shown;
    };
    lblDown = label("lblDown", clRed);
    lblUp = label("lblUp", clBlue);
    lblToday = label("lblToday", Qt::black);
    lblToday->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(0);
    layout->addWidget(lblDown);
    layout->addWidget(lblUp);
    layout->addWidget(lblToday);
    // The window is as large as its labels, and grows or shrinks with the
    // today line.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The labels come first because FitFigures measures with lblDown's font. It also sets
    // fittedTo_, so the Retranslate below measures again. CreateMenu must have run before
    // SetClickThrough or SetOpacity can keep the menu's check marks in step.
    FitFigures(SystemNumberSeparators());
    ShowNothing();
    CreateMenu();
    Retranslate();
}

void TMiniMeter::Retranslate() {
    const QString title = tr("Ostrel mini");
    setWindowTitle(title);
    setAccessibleName(title);
    lblDown->setAccessibleName(tr("Download"));
    lblUp->setAccessibleName(tr("Upload"));
    lblToday->setAccessibleName(tr("Today"));
    RetranslateActions(this);
    // The today line's caption may be wider or narrower now.
    if (fittedTo_) {
        // FitFigures returns at once for separators it has already fitted, so the record is
        // cleared to force a new measurement. The copy is needed because the reset destroys the
        // value held there.
        const TNumberSeparators separators = *fittedTo_;
        fittedTo_.reset();
        FitFigures(separators);
    }
}

void TMiniMeter::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
}

// Gives all three labels the width of the widest text found, in both units, so the window does not
// change its width with the rates or the unit. Whoever changes something else that affects the
// width, such as the language or the today line, must reset fittedTo_ first.
void TMiniMeter::FitFigures(const TNumberSeparators& separators) {
    if (fittedTo_ && SameSeparators(*fittedTo_, separators)) {
        return;
    }
    fittedTo_ = separators;
    fittedToday_ = settings_.showToday;
    const QFontMetricsF metrics(lblDown->font());
    qreal widest = 0;
    for (const std::uint64_t rate : WidestRates) {
        for (const TRateUnit unit : {TRateUnit::Bytes, TRateUnit::Bits}) {
            const TMiniMeterTexts texts = MiniMeterTexts({rate, rate, rate}, unit, separators);
            widest = std::max({widest, metrics.horizontalAdvance(texts.down),
                               metrics.horizontalAdvance(texts.up)});
            // Measuring the caption loads a font for it, megabytes for a
            // Chinese one: only when the line is asked for.
            if (fittedToday_) {
                widest = std::max(widest, metrics.horizontalAdvance(texts.today));
            }
        }
    }
    // A label rounds its text's width up, not to the nearest pixel.
    for (QLabel* shown : {lblDown, lblUp, lblToday}) {
        // A widest text of 93.2 gives 94. A plain cast would give 93, and the label would then
        // widen the window whenever it showed that text.
        shown->setMinimumWidth(static_cast<int>(std::ceil(widest)));
    }
}

void TMiniMeter::ShowFigures(const TMiniMeterFigures& figures, TRateUnit unit,
                             const TNumberSeparators& separators) {
    FitFigures(separators);
    const TMiniMeterTexts texts = MiniMeterTexts(figures, unit, separators);
    lblDown->setText(texts.down);
    lblUp->setText(texts.up);
    lblToday->setText(texts.today);
    // The text is set even while the line is switched off, so SetShowToday can bring it back
    // without waiting for new figures.
    lblToday->setVisible(settings_.showToday && !texts.today.isEmpty());
}

// The today text is cleared as well as hidden, because SetShowToday shows the line whenever its
// text is not empty and would bring back an old figure.
void TMiniMeter::ShowNothing() {
    lblDown->setText(DownArrow + NoFigure);
    lblUp->setText(UpArrow + NoFigure);
    lblToday->clear();
    lblToday->hide();
}

void TMiniMeter::CreateMenu() {
    pmMiniMeter = new QMenu(this);
    pmMiniMeter->setObjectName(QStringLiteral("pmMiniMeter"));

    QAction* showWindow = pmMiniMeter->addAction(QString());
    SetTranslatedText(showWindow, Context, ShowWindowText);
    showWindow->setObjectName(QStringLiteral("miShowWindow"));
    connect(showWindow, &QAction::triggered, this, &TMiniMeter::ShowWindowRequested);

    QMenu* opacity = pmMiniMeter->addMenu(QString());
    SetTranslatedTitle(opacity, Context, OpacityText);
    opacity->setObjectName(QStringLiteral("pmOpacity"));
    auto* opacities = new QActionGroup(opacity);
    opacities->setExclusive(true);
    for (const int percent : MiniMeterOpacities) {
        QAction* item = opacity->addAction(OpacityItemText.arg(percent));
        item->setObjectName(QStringLiteral("miOpacity%1").arg(percent));
        item->setCheckable(true);
        item->setActionGroup(opacities);
        opacityActions_.append(item);
        // An action's triggered signal comes from a choice in the menu, not from setChecked, so
        // SetOpacity can set the check marks without ending up here again.
        connect(item, &QAction::triggered, this, [this, percent] {
            SetOpacity(percent);
            emit SettingsChanged();
        });
    }

    miClickThrough = pmMiniMeter->addAction(QString());
    SetTranslatedText(miClickThrough, Context, ClickThroughText);
    miClickThrough->setObjectName(QStringLiteral("miClickThrough"));
    miClickThrough->setCheckable(true);
    connect(miClickThrough, &QAction::triggered, this, [this](bool on) {
        SetClickThrough(on);
        emit SettingsChanged();
    });

    pmMiniMeter->addSeparator();
    QAction* closeMeter = pmMiniMeter->addAction(QString());
    SetTranslatedText(closeMeter, Context, CloseText);
    closeMeter->setObjectName(QStringLiteral("miCloseMiniMeter"));
    connect(closeMeter, &QAction::triggered, this, [this] {
        // Hidden before the signals, so that a receiver reading Settings() already finds shown
        // false.
        hide();
        emit Closed();
        emit SettingsChanged();
    });
    // Comes after the loop, since it checks the matching item among those in opacityActions_.
    SetOpacity(settings_.opacityPercent);
}

// Place comes last: it needs the screen and places copied here, and the today line must be settled
// because it changes the window's size. The shown value is not copied, as Settings() takes it from
// the window itself.
void TMiniMeter::ApplySettings(const TMiniMeterSettings& settings) {
    const TMiniMeterSettings valid = ValidMiniMeterSettings(settings);
    settings_.screen = valid.screen;
    settings_.places = valid.places;
    SetOpacity(valid.opacityPercent);
    SetShowToday(valid.showToday);
    SetClickThrough(valid.clickThrough);
    Place();
}

TMiniMeterSettings TMiniMeter::Settings() const {
    TMiniMeterSettings settings = settings_;
    settings.shown = isVisible();
    return settings;
}

void TMiniMeter::SetOpacity(int percent) {
    settings_.opacityPercent = ValidOpacity(percent);
    setWindowOpacity(settings_.opacityPercent / 100.0);
    for (QAction* item : opacityActions_) {
        item->setChecked(item->objectName() ==
                         QStringLiteral("miOpacity%1").arg(settings_.opacityPercent));
    }
}

void TMiniMeter::SetClickThrough(bool on) {
    settings_.clickThrough = on;
    miClickThrough->setChecked(on);
    // Changing the flag hides a shown window and shows it again, so it is left alone when it is
    // already as wanted.
    if (windowFlags().testFlag(Qt::WindowTransparentForInput) != on) {
        SetFlag(Qt::WindowTransparentForInput, on);
    }
}

void TMiniMeter::SetShowToday(bool on) {
    // Set before FitFigures, which reads it to decide whether the today line is measured.
    settings_.showToday = on;
    if (fittedTo_ && fittedToday_ != on) {
        const TNumberSeparators separators = *fittedTo_;
        fittedTo_.reset();
        FitFigures(separators);
    }
    lblToday->setVisible(on && !lblToday->text().isEmpty());
}

// Reads visibility and position before the flag changes, as both may be lost with it. A window
// that was hidden stays hidden.
void TMiniMeter::SetFlag(Qt::WindowType flag, bool on) {
    const bool wasShown = isVisible();
    const QPoint at = pos();
    setWindowFlag(flag, on);
    if (wasShown) {
        placing_ = true;
        move(at);
        show();
        placing_ = false;
    }
}

void TMiniMeter::Place() {
    // Before it is first shown the window has a default size, not its own.
    layout()->activate();
    // Without this guard a visible meter would store the place just applied as one the user chose,
    // and emit SettingsChanged.
    placing_ = true;
    move(MiniMeterPlace(settings_, Screens(), size()));
    placing_ = false;
}

// The window's centre decides which screen it belongs to; if that lies on no screen, the widget's
// own screen is used. Places are kept by screen name, so those for other screens survive. During a
// drag this runs for every step, and SettingsChanged is emitted each time.
void TMiniMeter::KeepPlace() {
    const QScreen* at = QGuiApplication::screenAt(frameGeometry().center());
    if (at == nullptr) {
        at = screen();
    }
    if (at == nullptr) {
        return;
    }
    settings_.screen = at->name().toStdString();
    settings_.places[settings_.screen] = pos();
    emit SettingsChanged();
}

void TMiniMeter::paintEvent(QPaintEvent* /*event*/) {
    // Whole logical pixels only, so the border stays sharp at every integer scale.
    QPainter painter(this);
    painter.fillRect(rect(), BorderColour);
    // Painted over the first fill, this leaves a border one pixel wide: a window of 100 by 40 gets
    // a cream area of 98 by 38.
    painter.fillRect(rect().adjusted(1, 1, -1, -1), clCream);
}

void TMiniMeter::contextMenuEvent(QContextMenuEvent* event) {
    pmMiniMeter->popup(event->globalPos());
}

void TMiniMeter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressedAt_ = event->globalPosition().toPoint();
    // With the window at (500, 300) and the press at (510, 305) the grip is (10, 5). When the
    // pointer reaches (530, 325), mouseMoveEvent puts the window at (520, 320), so the same spot
    // stays under the pointer.
    grip_ = *pressedAt_ - pos();
    dragging_ = false;
}

void TMiniMeter::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint at = event->globalPosition().toPoint();
    if (!dragging_) {
        // Not on the press itself, or a double click would never arrive.
        if ((at - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        // The window system moves it where it can (Wayland allows nothing
        // else); the move ends with the button, unseen here.
        if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
            // Forgetting the press makes later move events return at the top, so this code does
            // not compete with the system's move.
            pressedAt_.reset();
            return;
        }
        // From here the distance is not tested again, so the meter still follows when the pointer
        // comes back close to where it was pressed.
        dragging_ = true;
    }
    move(at - grip_);
}

void TMiniMeter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressedAt_.reset();
        dragging_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}

// Not passed on to QWidget, whose default handling calls mousePressEvent and would begin another
// press.
void TMiniMeter::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit ShowWindowRequested();
    }
}

void TMiniMeter::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A hidden meter is skipped because ApplySettings may place it before it is shown. What
    // remains is dragging, by this code or by the window system, and any other move of a visible
    // meter.
    if (isVisible() && !placing_) {
        KeepPlace();
    }
}
