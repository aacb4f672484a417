// The window's Simplified Chinese captions, put in place during creation.
#include "MainFormUnit.h"

#include "THistoryGraph.h"
#include "TLabelFit.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TRzURLLabel.h"

#include "OstrelBuildFacts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

namespace {

const QString ProductName = QStringLiteral("Ostrel");
const QString TrafficPerSecond = QStringLiteral("当前流量/秒");
const QString PeakPerSecond = QStringLiteral("峰值流量/秒");
const QString AveragePerSecond = QStringLiteral("平均流量/秒");
const QString Total = QStringLiteral("累计");
const QString Download = QStringLiteral("下载");
const QString Upload = QStringLiteral("上传");
const QString FiveMinutes = QStringLiteral("5 分钟");
const QString OneHour = QStringLiteral("1 小时");

} // namespace

void TMainForm::LocalizeCaptions() {
    MainForm->setWindowTitle(ProductName);
    BTNFreeze->setText(QStringLiteral("暂停"));
    BTNUnFreeze->setText(QStringLiteral("继续"));
    BTNExit->setText(QStringLiteral("退出"));
    cbOnTop->setText(QStringLiteral("总在最前"));
    pc->SetPageCaption(tsTraffic, QStringLiteral("流量监控"));
    ledAdapterDescription->SetLabelCaption(QStringLiteral("适配器描述"));
    ledMACAddress->SetLabelCaption(QStringLiteral("MAC地址"));
    ledSpeed->SetLabelCaption(QStringLiteral("速度"));
    gbTime->setTitle(QStringLiteral("时间"));
    ledStartedAt->SetLabelCaption(QStringLiteral("开始时间:"));
    ledActiveFor->SetLabelCaption(QStringLiteral("持续时间:"));
    gbIN->setTitle(Download);
    ledOctInSec->SetLabelCaption(TrafficPerSecond);
    ledPeakINSec->SetLabelCaption(PeakPerSecond);
    ledAvgINSec->SetLabelCaption(AveragePerSecond);
    ledTotalIN->SetLabelCaption(Total);
    gbOUT->setTitle(Upload);
    ledOctOUTSec->SetLabelCaption(TrafficPerSecond);
    ledPeakOUTSec->SetLabelCaption(PeakPerSecond);
    ledAvgOUTSec->SetLabelCaption(AveragePerSecond);
    ledTotalOUT->SetLabelCaption(Total);
    pc->SetPageCaption(tsUsage, QStringLiteral("用量"));
    pc->SetPageCaption(tsHistory, QStringLiteral("历史"));
    sbFiveMinutes->setText(FiveMinutes);
    sbOneHour->setText(OneHour);
    HistoryGraph->SetCaptions({Download, Upload, FiveMinutes, OneHour});
    HistoryGraph->setAccessibleName(QStringLiteral("历史图表"));
    pc->SetPageCaption(tsAbout, QStringLiteral("关于"));
    SetFittedCaption(Label1, ProductName);
    SetFittedCaption(Label5, QStringLiteral("主页:"));
    Label6->setText(QStringLiteral("邮箱:"));
    const QString homePage = QString::fromUtf8(OstrelHomePage);
    SetFittedCaption(RzURLLabel4, homePage);
    RzURLLabel4->SetURL(homePage);
}
