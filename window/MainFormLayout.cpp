// The window's control tree: kinds, places, sizes, docking, fonts, colours,
// keyboard order, and the binding of every event to its handler. Places and
// sizes are device-independent pixels; Qt scales them for the screen.
#include "MainFormUnit.h"

#include "OstrelBuildFacts.h"

#include "TAutostart.h"
#include "TCaptionedGroupBox.h"
#include "TFormAlign.h"
#include "THistoryGraph.h"
#include "TLabelFit.h"
#include "TLabeledEdit.h"
#include "TMiniMeter.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TRzURLLabel.h"
#include "TTabSet.h"
#include "TrafficUnit.h"
#include "WindowColours.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <vector>

// The pictures live in this static library; without a reference the linker
// would drop them.
static void InitResources() {
    // Q_INIT_RESOURCE does not work inside a namespace, so this helper stands at file scope, ahead
    // of the unnamed namespace below.
    Q_INIT_RESOURCE(ostrel);
}

namespace {

// The rectangles in CreateComponents repeat these sizes as plain numbers, so change them together:
// a panel of 335 above a bottom strip of 46 makes the 381 of the client height.
constexpr int ClientWidth = 491;
constexpr int ClientHeight = 381;
constexpr int BottomPanelHeight = 46;
// Taken off all four sides of pnlMain: 491 - 2 * 5 = 481 and 335 - 2 * 5 = 325, the size given to
// pc.
constexpr int MainPanelBorder = 5;
constexpr int TabStripHeight = 21;
// Kept free on each side of GroupBox's docked content: the status line is 473 - 2 * 2 = 469 wide
// and starts at 275 - 2 - 18 = 255.
constexpr int GroupBoxFrame = 2;
constexpr int StatusHeight = 18;

// The layout names Windows fonts. Map them onto fonts that Debian ships:
// Liberation Sans has Arial's metrics, so captions fit as laid out; DejaVu
// Sans comes from the same design family as Verdana. WenQuanYi Micro Hei
// stands behind each for the Chinese captions.
void InstallFontSubstitutions() {
    // A function-local static runs its initialiser once per process, so building another form does
    // not register the substitutions again.
    static const bool installed = [] {
        const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
        QFont::insertSubstitutions(QStringLiteral("Arial"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("DejaVu Sans"), cjk});
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("DejaVu Sans"), cjk});
        QFont::insertSubstitutions(
            QStringLiteral("Verdana"),
            {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), cjk});
        return true;
    }();
    (void)installed;
}

// The size is in pixels, not points: a point size would follow the screen's logical DPI, while the
// boxes the text must fit are laid out in pixels.
QFont LayoutFont(const char* family, int pixelSize, bool bold = false, bool underline = false) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setUnderline(underline);
    // Hinting along y only. On Windows this draws through DirectWrite, as Qt
    // does on scaled screens anyway: Wine's GDI, hinting Liberation Sans
    // fully at 11 px, leaves thin glyphs ("!", ":", quotes) without a pixel.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

// The parent owns the new widget and deletes it with itself, so callers keep plain pointers. The
// geometry is relative to that parent, not to the window.
template <typename T> T* Make(QWidget* parent, const char* name, const QRect& geometry) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Gives QIcon several sizes to choose from, so small and large uses need not scale a single
// picture. "32", for example, names :/ostrel/ostrel-32.png. The resources must be registered
// first.
QIcon ApplicationIcon() {
    QIcon icon;
    for (const char* size : {"16", "32", "48", "64"}) {
        icon.addFile(QStringLiteral(":/ostrel/ostrel-%1.png").arg(QLatin1String(size)));
    }
    return icon;
}

void SetGlyph(TRzBitBtn* button, const char* name) {
    const QString base = QStringLiteral(":/ostrel/%1").arg(QLatin1String(name));
    button->SetGlyph(QPixmap(base + QStringLiteral(".png")),
                     QPixmap(base + QStringLiteral("@2x.png")));
}

} // namespace

// The order of the calls matters. BindEvents dereferences controls that CreateComponents makes,
// and FormCreate writes to those controls and starts the timer. Settings are loaded only once the
// controls, their handlers and the cleared display are in place. The window flags ask for a title
// bar with a close button, without minimise or maximise.
TMainForm::TMainForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    MainForm = this;
    CreateComponents();
    BindEvents();
    FormCreate(this);
    LoadSettings();
    CreateDesktop();
}

// The child controls are deleted by the base class after this body ends, so FormDestroy can still
// stop the timer, save pending settings and empty the tab strip.
TMainForm::~TMainForm() {
    // Nothing is placed again while the controls go.
    delete formAlign_;
    formAlign_ = nullptr;
    DestroyDesktop();
    FormDestroy(this);
    // Another form built later would have put itself in MainForm; the check keeps this destructor
    // from clearing that pointer.
    if (MainForm == this) {
        MainForm = nullptr;
    }
}

// Builds parents before their children, then registers docking, and sets the keyboard order last,
// because each of these steps needs the controls of the one before. No handler is bound yet, so
// the starting values set here do not reach the form's event methods.
void TMainForm::CreateComponents() {
    InitResources();
    InstallFontSubstitutions();
    formAlign_ = new TFormAlign(this);
    TFormAlign* align = formAlign_;

    setWindowTitle(QStringLiteral("Ostrel"));
    setWindowIcon(ApplicationIcon());
    // Children without a font of their own inherit this one, among them the description and MAC
    // address fields, which pass no font to the edit helper.
    setFont(LayoutFont("Arial", 11));
    setFixedSize(ClientWidth, ClientHeight);

    const QFont sansSerif = LayoutFont("MS Sans Serif", 11);
    const QFont link = LayoutFont("Verdana", 11, false, true);

    // ---- Panels and pages -----------------------------------------------------
    pnlMain = Make<QFrame>(this, "pnlMain", {0, 0, 491, 335});
    pnlMain->setFrameShape(QFrame::NoFrame);

    pc = Make<TPageControl>(pnlMain, "pc", {5, 5, 481, 325});
    pc->setFont(LayoutFont("Arial", 11));
    tsTraffic = new TTabSheet(pc);
    tsTraffic->setObjectName(QStringLiteral("tsTraffic"));
    tsAbout = new TTabSheet(pc);
    tsAbout->setObjectName(QStringLiteral("tsAbout"));
    CreateUsagePage();
    pc->AddPage(tsTraffic, QStringLiteral("Traffic monitor"));
    CreateHistoryPage();
    // tsUsage is not made in this function, so it must have been set by the page-creating calls
    // above; do not move this line ahead of them.
    pc->AddPage(tsUsage, QStringLiteral("Usage"));
    pc->AddPage(tsAbout, QStringLiteral("About..."));
    // pc's OnChange is still unbound here, which is why FormCreate calls pcChange itself to bring
    // the page state up to date.
    pc->SetActivePage(tsTraffic);

    // ---- Traffic page ---------------------------------------------------------
    TrafficTabs = Make<TTabSet>(tsTraffic, "TrafficTabs", {0, 275, 473, TabStripHeight});
    TrafficTabs->setFont(sansSerif);
    TrafficTabs->SelectedColor = clGreen;
    // These tabs carry no record. FormCreate removes them through ClearDisplay and FreeAllTraffic,
    // where deleting a null object does nothing. They must be gone before the first polling pass,
    // which dereferences the object of every tab without a null check.
    for (const char* caption : {"1", "2", "3"}) {
        TrafficTabs->Add(QString::fromLatin1(caption), nullptr);
    }
    TrafficTabs->SetTabIndex(0);

    GroupBox = Make<TCaptionedGroupBox>(tsTraffic, "GroupBox", {0, 0, 473, 275});

    // Makes one captioned field. A null font leaves the inherited one in place, and an invalid
    // colour leaves the palette's text colour.
    const auto edit = [](QWidget* parent, const char* name, const QRect& geometry,
                         const char* caption, const QFont* ownFont, const QColor& colour) {
        auto* led = Make<TLabeledEdit>(parent, name, geometry);
        if (ownFont != nullptr) {
            led->setFont(*ownFont);
        }
        if (colour.isValid()) {
            SetPaletteColour(led, QPalette::Text, colour);
        }
        led->SetLabelCaption(QString::fromLatin1(caption));
        return led;
    };
    const QColor windowText; // invalid: the palette's own

    // The three fields share a row: 8 + 272 = 280, then a gap of 6 to 286; 286 + 103 = 389, then a
    // gap of 4 to 393; 393 + 73 = 466, which leaves 7 of the group box's 473.
    ledAdapterDescription = edit(GroupBox, "ledAdapterDescription", {8, 32, 272, 20},
                                 "Adapter description", nullptr, windowText);
    ledMACAddress =
        edit(GroupBox, "ledMACAddress", {286, 32, 103, 20}, "MAC Address", nullptr, windowText);
    ledSpeed = edit(GroupBox, "ledSpeed", {393, 32, 73, 19}, "Speed", &sansSerif, windowText);

    // The three inner boxes are 61 high and 3 apart: 60 + 61 = 121, next at 124; 124 + 61 = 185,
    // next at 188. The last ends at 249, above the status line at 255.
    gbTime = Make<TCaptionedGroupBox>(GroupBox, "gbTime", {8, 60, 457, 61});
    gbTime->setTitle(QStringLiteral("Time:"));
    ledStartedAt =
        edit(gbTime, "ledStartedAt", {8, 32, 141, 19}, "Started at", &sansSerif, clGreen);
    ledActiveFor =
        edit(gbTime, "ledActiveFor", {156, 32, 113, 19}, "Duration", &sansSerif, clGreen);

    gbIN = Make<TCaptionedGroupBox>(GroupBox, "gbIN", {8, 124, 457, 61});
    gbIN->setTitle(QStringLiteral("IN (download)"));
    // The per-second columns are 88 apart, 85 wide with a gap of 3: 8, 96, 184. The OUT box uses
    // the same places, so the figures of both directions line up.
    ledOctInSec = edit(gbIN, "ledOctInSec", {8, 32, 85, 19}, "Traffic / second", &sansSerif, clRed);
    ledPeakINSec = edit(gbIN, "ledPeakINSec", {96, 32, 85, 19}, "Peak / second", &sansSerif, clRed);
    ledAvgINSec =
        edit(gbIN, "ledAvgINSec", {184, 32, 85, 19}, "Average / second", &sansSerif, clRed);
    ledTotalIN = edit(gbIN, "ledTotalIN", {276, 32, 65, 19}, "TOTAL", &sansSerif, clRed);

    gbOUT = Make<TCaptionedGroupBox>(GroupBox, "gbOUT", {8, 188, 457, 61});
    gbOUT->setTitle(QStringLiteral("OUT (upload)"));
    ledOctOUTSec =
        edit(gbOUT, "ledOctOUTSec", {8, 32, 85, 19}, "Traffic / second", &sansSerif, clBlue);
    ledPeakOUTSec =
        edit(gbOUT, "ledPeakOUTSec", {96, 32, 85, 19}, "Peak / second", &sansSerif, clBlue);
    ledAvgOUTSec =
        edit(gbOUT, "ledAvgOUTSec", {184, 32, 85, 19}, "Average / second", &sansSerif, clBlue);
    ledTotalOUT = edit(gbOUT, "ledTotalOUT", {276, 32, 65, 19}, "TOTAL", &sansSerif, clBlue);

    StatusText = Make<QLabel>(GroupBox, "StatusText", {2, 255, 469, StatusHeight});
    // With the default automatic format, a text that looks like markup would be rendered as rich
    // text.
    StatusText->setTextFormat(Qt::PlainText);
    StatusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Without this a child label does not paint its own Window colour, and the cream set below
    // would not show.
    StatusText->setAutoFillBackground(true);
    SetPaletteColour(StatusText, QPalette::Window, clCream);
    // Only a placeholder: ClearDisplay empties it during FormCreate, before the window is in use.
    StatusText->setText(QStringLiteral("StatusText"));

    // ---- About page -----------------------------------------------------------
    Image1 = Make<QLabel>(tsAbout, "Image1", {216, 32, 32, 32});
    // Reads back the icon set at the top of this function, so that call must come first. The size
    // is logical: on a screen with ratio 2 the icon is asked for 64 device pixels.
    Image1->setPixmap(windowIcon().pixmap(QSize(32, 32), devicePixelRatio()));
    Image1->adjustSize();
    // A picture alone gives screen readers nothing to read.
    Image1->setAccessibleName(QStringLiteral("Ostrel"));

    Label1 = Make<QLabel>(tsAbout, "Label1", {152, 74, 199, 16});
    Label1->setFont(LayoutFont("Arial", 13, true));
    SetPaletteColour(Label1, QPalette::WindowText, palette().color(QPalette::ButtonText));
    Label1->setText(QStringLiteral("Ostrel"));

    Label2 = Make<QLabel>(tsAbout, "Label2", {207, 94, 49, 14});
    // Serves as a template: FormCreate passes this text and OstrelVersion to ApplyVersionText and
    // refits the label to the result.
    Label2->setText(QStringLiteral("(Ver $V$)"));

    Label5 = Make<QLabel>(tsAbout, "Label5", {122, 114, 54, 14});
    Label5->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label5->setText(QStringLiteral("HomePage:"));

    RzURLLabel4 = Make<TRzURLLabel>(tsAbout, "RzURLLabel4", {181, 113, 161, 13});
    RzURLLabel4->setFont(link);
    RzURLLabel4->setText(QString::fromUtf8(OstrelHomePage));
    RzURLLabel4->SetURL(QString::fromUtf8(OstrelHomePage));

    // Right-aligned like Label5, and both boxes end at x = 176 (122 + 54 and 88 + 88), so the
    // captions finish just before their links at 181 and 180.
    Label6 = Make<QLabel>(tsAbout, "Label6", {88, 138, 88, 13});
    Label6->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label6->setText(QStringLiteral("EMail:"));

    RzURLLabel1 = Make<TRzURLLabel>(tsAbout, "RzURLLabel1", {180, 137, 119, 13});
    RzURLLabel1->setFont(link);
    RzURLLabel1->setText(QString::fromUtf8(OstrelEmail));
    // Only the target carries the mailto: scheme; the visible text stays the bare address.
    RzURLLabel1->SetURL(QStringLiteral("mailto:") + QString::fromUtf8(OstrelEmail));

    for (QLabel* label : {Label1, Label2, Label5, Label6}) {
        label->setTextFormat(Qt::PlainText);
    }
    // The list type is spelled out because the pointers are of two classes, from which the
    // compiler cannot deduce one. The fitting comes after fonts and texts are set, since the room
    // a caption needs depends on both.
    for (QLabel* label :
         std::initializer_list<QLabel*>{Label1, Label2, Label5, RzURLLabel4, RzURLLabel1}) {
        FitToCaption(label);
    }

    // ---- Bottom panel ---------------------------------------------------------
    pnlBottom = Make<QFrame>(this, "pnlBottom", {0, 335, 491, BottomPanelHeight});
    pnlBottom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlBottom->setLineWidth(1);

    const QFont buttonFont = LayoutFont("Arial", 11);
    // The row runs left to right without overlap: 9 + 80 = 89, next at 97; 97 + 88 = 185, next at
    // 193; 193 + 89 = 282, next at 290; 290 + 110 = 400, next at 404.
    BTNFreeze = Make<TRzBitBtn>(pnlBottom, "BTNFreeze", {9, 6, 80, 32});
    BTNFreeze->setText(QStringLiteral("Freeze"));
    SetGlyph(BTNFreeze, "freeze");
    BTNUnFreeze = Make<TRzBitBtn>(pnlBottom, "BTNUnFreeze", {97, 6, 88, 32});
    BTNUnFreeze->setText(QStringLiteral("UnFreeze"));
    SetGlyph(BTNUnFreeze, "unfreeze");
    BTNExit = Make<TRzBitBtn>(pnlBottom, "BTNExit", {404, 6, 81, 32});
    BTNExit->setText(QStringLiteral("Exit"));
    SetGlyph(BTNExit, "exit");
    for (TRzBitBtn* button : {BTNFreeze, BTNUnFreeze, BTNExit}) {
        button->setFont(buttonFont);
    }

    // Both buttons sit on the row of the others, in one place: once a record
    // is current only one of them is ever shown.
    ClearCountersButton = Make<QPushButton>(pnlBottom, "ClearCountersButton", {193, 6, 89, 32});
    ClearCountersButton->setText(QStringLiteral("Clear counters"));
    RemoveInactiveButton = Make<QPushButton>(pnlBottom, "RemoveInactiveButton", {193, 6, 89, 32});
    RemoveInactiveButton->setText(QStringLiteral("Remove"));
    // Hidden from the start because ShowCurrentTraffic switches the two buttons only when there is
    // a current record; until then both would lie on the same rectangle.
    RemoveInactiveButton->hide();

    cbOnTop = Make<QCheckBox>(pnlBottom, "cbOnTop", {290, 8, 110, 30});
    cbOnTop->setText(QStringLiteral("Stay On Top"));
    cbOnTop->setChecked(false);

    // ---- Non-visual -------------------------------------------------------------
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(PollingInterval);
    XPManifest1 = new TXPManifest(this);
    XPManifest1->setObjectName(QStringLiteral("XPManifest1"));

    // ---- Docking and anchors ----------------------------------------------------
    using Align = TFormAlign::Align;
    align->AddSite(this, {});
    align->AddSite(pnlMain, {MainPanelBorder, MainPanelBorder, MainPanelBorder, MainPanelBorder});
    // The callback uses pc through the form, one reason the destructor deletes the align object
    // before the controls go.
    align->AddSite(pc, {}, [this] { pc->PlacePages(); });
    align->AddSite(tsTraffic, {});
    // Adds to the same align object, so it has to come before the Realign below for that page to
    // be placed with the rest.
    DockHistoryPage(*align);
    align->AddSite(GroupBox, {GroupBoxFrame, GroupBoxFrame, GroupBoxFrame, GroupBoxFrame});
    // The bottom strip takes its 46 pixels and the client panel gets what remains, 381 - 46 = 335.
    // The traffic page divides the same way, with 21 for the tab strip and 275 for the group box.
    align->Dock(pnlBottom, Align::Bottom);
    align->Dock(pnlMain, Align::Client);
    align->Dock(pc, Align::Client);
    align->Dock(TrafficTabs, Align::Bottom);
    align->Dock(GroupBox, Align::Client);
    align->Dock(StatusText, Align::Bottom);
    align->Realign();
    // Anchored only after Realign, when the group box already has its docked size.
    align->AnchorRight(ledAdapterDescription, true);
    align->AnchorRight(ledMACAddress, false);
    align->AnchorRight(ledSpeed, false);

    // ---- Keyboard order ---------------------------------------------------------
    const std::vector<QWidget*> order = {
        pc->TabBar(),
        ledAdapterDescription,
        ledMACAddress,
        ledOctInSec,
        ledAvgINSec,
        ledPeakINSec,
        ledTotalIN,
        ledOctOUTSec,
        ledAvgOUTSec,
        ledPeakOUTSec,
        ledTotalOUT,
        ledStartedAt,
        ledActiveFor,
        ledSpeed,
        sbFiveMinutes,
        sbOneHour,
        HistoryGraph,
        ClearCountersButton,
        RemoveInactiveButton,
        cbOnTop,
        BTNFreeze,
        BTNExit,
        BTNUnFreeze,
    };
    // Each call places one widget directly after its predecessor, so the pairs must be linked from
    // front to back. The 23 entries give 22 calls; a new control belongs in the list at its place
    // in the order.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    // The search covers every widget on the About page, links included, so Tab does not stop on
    // any of them.
    for (QWidget* label : tsAbout->findChildren<QWidget*>()) {
        label->setFocusPolicy(Qt::NoFocus);
    }
    StatusText->setFocusPolicy(Qt::NoFocus);
}

// Two kinds of binding are used. The OnChange members hold a handler that is simply assigned,
// while Qt signals are connected with the form as context, so Qt drops those connections when the
// form is destroyed.
void TMainForm::BindEvents() {
    Timer->callOnTimeout(this, [this] { TimerTimer(Timer); });
    pc->OnChange = [this](QObject* sender) { pcChange(sender); };
    // Runs for selections made by a polling pass as well as by the user; TrafficTabsChange tells
    // them apart by polling_. A newTab of -1 means no tab, and CurrentTraffic becomes null.
    TrafficTabs->OnChange = [this](QObject* sender, int newTab, bool& allowChange) {
        TrafficTabsChange(sender, newTab, allowChange);
    };
    // Fires when the description text changes, to give the field a tooltip with the full text if
    // the field cuts it off.
    ledAdapterDescription->OnChange = [this](QObject* sender) {
        ledAdapterDescriptionChange(sender);
    };
    connect(ClearCountersButton, &QPushButton::clicked, this,
            [this] { ClearCountersButtonClick(ClearCountersButton); });
    connect(RemoveInactiveButton, &QPushButton::clicked, this,
            [this] { RemoveInactiveButtonClick(RemoveInactiveButton); });
    // Unlike clicked, toggled also reports a state changed by code, so the handler follows the box
    // however it was switched.
    connect(cbOnTop, &QCheckBox::toggled, this, [this] { cbOnTopClick(cbOnTop); });
    connect(BTNFreeze, &QPushButton::clicked, this, [this] { BTNFreezeClick(BTNFreeze); });
    connect(BTNUnFreeze, &QPushButton::clicked, this, [this] { BTNUnFreezeClick(BTNUnFreeze); });
    connect(BTNExit, &QPushButton::clicked, this, [this] { BTNExitClick(BTNExit); });

    TrafficTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TrafficTabs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { TrafficTabsContextPopup(at); });
    // A right click anywhere on the page, fields included, opens the page's
    // menu; the form sees it first.
    tsTraffic->installEventFilter(this);
    // The search also reaches the fields nested in the inner boxes, but only those that exist now.
    // NoContextMenu turns off the line edit's own menu and leaves the request to its parent.
    for (TLabeledEdit* edit : tsTraffic->findChildren<TLabeledEdit*>()) {
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->installEventFilter(this);
    }
    // With the form as parent and the default window context, the two tab shortcuts work whichever
    // control of the window has the focus.
    nextTab_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    connect(nextTab_, &QShortcut::activated, this, [this] { SelectNextTab(); });
    previousTab_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    connect(previousTab_, &QShortcut::activated, this, [this] { SelectPreviousTab(); });
    // Active only while the page is in front.
    copyPage_ = new QShortcut(QKeySequence::Copy, tsTraffic);
    connect(copyPage_, &QShortcut::activated, this, [this] { CopyTrafficPage(); });
}
