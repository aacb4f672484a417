// The Chinese captions and the version line of the About page.
#include "FormFixture.h"

#include "THistoryGraph.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TRzURLLabel.h"
#include "UPub_Version.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

TEST(ApplyVersionText, ReplacesEveryTokenInAnyCase) {
    // Tokens do not overlap: in "$V$V$" the first one uses up the middle dollar sign, which leaves
    // "V$". An unfinished "$V" stays as it is. Matching must ignore case without changing the text
    // around the token, such as "ß".
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"(Ver $V$)", "(Ver 2.8)"},
        {"(Ver $v$)", "(Ver 2.8)"},
        {"$V$ / $V$", "2.8 / 2.8"},
        {"$V$V$", "2.8V$"},
        {"no token", "no token"},
        {"", ""},
        {"$V", "$V"},
        {"straße $v$ Ǆ", "straße 2.8 Ǆ"},
        {"ﬀ$V$", "ﬀ2.8"}, // upper-casing "ﬀ" gives "FF", one letter longer
    };
    for (const auto& c : cases) {
        // Both sides are decoded from UTF-8, since some cases hold letters outside ASCII. The
        // case's text is printed on failure because the loop hides which one it was.
        EXPECT_EQ(ApplyVersionText(QString::fromUtf8(c.text), "2.8"), QString::fromUtf8(c.expected))
            << c.text;
    }
    // The version itself contains tokens here. A search that started again inside the inserted
    // text would replace them too, perhaps without end.
    EXPECT_EQ(ApplyVersionText("$V$", "$V$-$v$"), "$V$-$v$") << "the inserted text is not searched";
}

TEST_F(FormTest, CaptionsAreChineseAfterStart) {
    CreateForm();
    // The literals are UTF-8 bytes and must be decoded before they are compared with a QString.
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    EXPECT_EQ(form->windowTitle(), "Ostrel");
    EXPECT_EQ(form->BTNFreeze->text(), u("暂停"));
    EXPECT_EQ(form->BTNUnFreeze->text(), u("继续"));
    EXPECT_EQ(form->BTNExit->text(), u("退出"));
    EXPECT_EQ(form->cbOnTop->text(), u("总在最前"));
    EXPECT_EQ(form->tsTraffic->Caption(), u("流量监控"));
    EXPECT_EQ(form->tsAbout->Caption(), u("关于"));
    EXPECT_EQ(form->tsHistory->Caption(), u("历史"));
    EXPECT_EQ(form->sbFiveMinutes->text(), u("5 分钟"));
    EXPECT_EQ(form->sbOneHour->text(), u("1 小时"));
    EXPECT_EQ(form->HistoryGraph->accessibleName(), u("历史图表"));
    EXPECT_EQ(form->ledAdapterDescription->EditLabel()->text(), u("适配器描述"));
    EXPECT_EQ(form->ledMACAddress->EditLabel()->text(), u("MAC地址"));
    EXPECT_EQ(form->ledSpeed->EditLabel()->text(), u("速度"));
    EXPECT_EQ(form->gbTime->title(), u("时间"));
    EXPECT_EQ(form->ledStartedAt->EditLabel()->text(), u("开始时间:"));
    EXPECT_EQ(form->ledActiveFor->EditLabel()->text(), u("持续时间:"));
    EXPECT_EQ(form->gbIN->title(), u("下载"));
    EXPECT_EQ(form->gbOUT->title(), u("上传"));
    // Each pair is a download field and its upload counterpart, which carry the same caption. The
    // order must match the captions in the array below.
    const std::pair<TLabeledEdit*, TLabeledEdit*> inOut[] = {
        {form->ledOctInSec, form->ledOctOUTSec},
        {form->ledPeakINSec, form->ledPeakOUTSec},
        {form->ledAvgINSec, form->ledAvgOUTSec},
        {form->ledTotalIN, form->ledTotalOUT},
    };
    const char* shared[] = {"当前流量/秒", "峰值流量/秒", "平均流量/秒", "累计"};
    // The 4 is the length of both arrays and has to change with them.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(inOut[i].first->EditLabel()->text(), u(shared[i]));
        EXPECT_EQ(inOut[i].second->EditLabel()->text(), u(shared[i]));
    }
    EXPECT_EQ(form->Label1->text(), "Ostrel");
    EXPECT_EQ(form->Label2->text(), "(Ver 2.8)");
    EXPECT_EQ(form->Label5->text(), u("主页:"));
    EXPECT_EQ(form->Label6->text(), u("邮箱:"));
    // These two captions are expected in English even after the start.
    EXPECT_EQ(form->ClearCountersButton->text(), "Clear counters");
    EXPECT_EQ(form->RemoveInactiveButton->text(), "Remove");
    // The link must show its own address. The address is not fixed here, so the next line rules
    // out two empty strings being equal.
    EXPECT_EQ(form->RzURLLabel4->text(), form->RzURLLabel4->URL());
    EXPECT_FALSE(form->RzURLLabel4->URL().isEmpty());
    EXPECT_EQ(form->RzURLLabel1->URL(), "mailto:" + form->RzURLLabel1->text());
}

TEST_F(FormTest, AboutLabelsKeepTheirEdgesAfterLocalisation) {
    CreateForm();
    // The right edge is checked as x plus width, because the translated text may change the width.
    // Both captions must end at 176, just before the links that start at 181 and 180.
    EXPECT_EQ(form->Label5->x() + form->Label5->width(), 176);
    EXPECT_EQ(form->Label6->x() + form->Label6->width(), 176);
    EXPECT_EQ(form->RzURLLabel4->x(), 181);
    EXPECT_EQ(form->RzURLLabel1->x(), 180);
    // These labels are held by their left edge, so a wider text may grow to the right.
    EXPECT_EQ(form->Label1->x(), 152);
    EXPECT_EQ(form->Label2->x(), 207);
}
