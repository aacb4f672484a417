// The window's captions, put in place during creation and again whenever the
// language changes. The English texts are those the window is laid out with;
// translations/ holds the others.
#include "MainFormUnit.h"

#include "DisplayText.h"
#include "PlatformChoice.h"
#include "THistoryGraph.h"
#include "TLabelFit.h"
#include "TLabeledEdit.h"
#include "TMiniMeter.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TRzURLLabel.h"
#include "TTabSet.h"
#include "TranslatedText.h"

#include "OstrelBuildFacts.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {

const QString ProductName = QStringLiteral("Ostrel");

} // namespace

void TMainForm::LocalizeCaptions() {
    // One text for the four edits of each direction, as for the group boxes'
    // names in the graph.
    const QString trafficPerSecond = tr("Traffic / second");
    const QString peakPerSecond = tr("Peak / second");
    const QString averagePerSecond = tr("Average / second");
    const QString total = tr("TOTAL");
    const QString fiveMinutes = tr("5 min");
    const QString oneHour = tr("1 hour");
    MainForm->setWindowTitle(ProductName);
    BTNFreeze->setText(tr("Freeze"));
    BTNUnFreeze->setText(tr("UnFreeze"));
    BTNExit->setText(tr("Exit"));
    cbOnTop->setText(tr("Stay On Top"));
    pc->SetPageCaption(tsTraffic, tr("Traffic monitor"));
    ledAdapterDescription->SetLabelCaption(tr("Adapter description"));
    ledMACAddress->SetLabelCaption(tr("MAC Address"));
    ledSpeed->SetLabelCaption(tr("Speed"));
    gbTime->setTitle(tr("Time:"));
    ledStartedAt->SetLabelCaption(tr("Started at"));
    ledActiveFor->SetLabelCaption(tr("Duration"));
    gbIN->setTitle(tr("IN (download)"));
    ledOctInSec->SetLabelCaption(trafficPerSecond);
    ledPeakINSec->SetLabelCaption(peakPerSecond);
    ledAvgINSec->SetLabelCaption(averagePerSecond);
    ledTotalIN->SetLabelCaption(total);
    gbOUT->setTitle(tr("OUT (upload)"));
    ledOctOUTSec->SetLabelCaption(trafficPerSecond);
    ledPeakOUTSec->SetLabelCaption(peakPerSecond);
    ledAvgOUTSec->SetLabelCaption(averagePerSecond);
    ledTotalOUT->SetLabelCaption(total);
    pc->SetPageCaption(tsUsage, tr("Usage"));
    pc->SetPageCaption(tsHistory, tr("History"));
    sbFiveMinutes->setText(fiveMinutes);
    sbOneHour->setText(oneHour);
    HistoryGraph->SetCaptions({tr("Download"), tr("Upload"), fiveMinutes, oneHour});
    HistoryGraph->setAccessibleName(tr("History graph"));
    pc->SetPageCaption(tsAbout, tr("About..."));
    SetFittedCaption(Label1, ProductName);
    SetFittedCaption(Label5, tr("HomePage:"));
    Label6->setText(tr("EMail:"));
    const QString homePage = QString::fromUtf8(OstrelHomePage);
    SetFittedCaption(RzURLLabel4, homePage);
    RzURLLabel4->SetURL(homePage);
    if (!StayOnTopAvailable(QGuiApplication::platformName().toStdString())) {
        cbOnTop->setToolTip(tr("The Wayland desktop lets no program keep its window on top, "
                               "and there is no XWayland here"));
    }
}

void TMainForm::RetranslateTexts() {
    LocalizeCaptions();
    // The tray's menu and the window's other menus that stay.
    RetranslateActions(this);
    // A vanished interface's tab keeps what its tool tip last told, in the
    // new language.
    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        const TTraffic* traffic = TrafficTabs->Object(i);
        TrafficTabs->SetTabHint(i, traffic->Connected ? TabHint(*traffic) : KeptTabHint(*traffic));
    }
    // The status line, the usage page and the compact views are written
    // again in full. Without a record the status line says only whether
    // everything is hidden.
    shown_.state = {};
    usageListAt_.reset();
    if (CurrentTraffic != nullptr) {
        ShowCurrentTraffic();
    } else {
        if (!StatusText->text().isEmpty()) {
            StatusText->setText(AllHiddenText());
        }
        ShowUsage();
    }
    if (miniMeter_) {
        ShowCompact(compactSnapshots_.Latest());
    }
}

void TMainForm::ChooseLanguage(TLanguage language) {
    UseLanguage(language);
    // At once, not only when the posted change arrives.
    RetranslateTexts();
    if (settings_.language != language) {
        settings_.language = language;
        SettingsChanged();
    }
}

void TMainForm::AddLanguageMenu(QMenu* menu) {
    // Named in both languages, so that a user who reads only one finds it.
    QMenu* languages = menu->addMenu(QStringLiteral("语言 / Language"));
    languages->setObjectName(QStringLiteral("pmLanguage"));
    languages->setAccessibleName(languages->title());
    auto* group = new QActionGroup(languages);
    // Each language by its own name.
    for (const auto& [language, name, objectName] :
         {std::tuple{TLanguage::Chinese, QStringLiteral("中文"), QStringLiteral("miChinese")},
          std::tuple{TLanguage::English, QStringLiteral("English"), QStringLiteral("miEnglish")}}) {
        QAction* item = languages->addAction(name);
        item->setObjectName(objectName);
        item->setCheckable(true);
        item->setActionGroup(group);
        connect(languages, &QMenu::aboutToShow, item,
                [item, language = language] { item->setChecked(LanguageInForce() == language); });
        item->setChecked(LanguageInForce() == language);
        connect(item, &QAction::triggered, this,
                [this, language = language] { ChooseLanguage(language); });
    }
}
