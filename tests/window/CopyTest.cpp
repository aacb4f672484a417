// The traffic page's figures as plain text on the clipboard: by Ctrl+C
// wherever the focus is on the page, and by 复制 in the page's menu.
#include "FormFixture.h"

#include "DisplayText.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTabBar>
#include <QTest>

#include <functional>

namespace {

// Checks the plain text made from the traffic page and the ways it reaches the clipboard. Start
// gives each test one record with a single counted second, and Lines builds the text expected for
// it. The clipboard tests need a shown, active window for the keyboard focus; they first put
// "before" on the clipboard, so a copy that didn't happen can be told from one that did.
class CopyTest : public FormTest {
protected:
    // eth0 with 10.0.0.1, 2 KiB in and 1 KiB out in its first counted second.
    void Start() {
        // The first reading, 5000 and 7000, is only the starting point. What counts is the rise
        // before the second pass, 2048 in and 1024 out.
        tables.interfaces = {ScriptedTables::Row(1, 5000, 7000, 100000000, "eth0")};
        tables.addresses = {ScriptedTables::Address(1, "10.0.0.1")};
        CreateForm();
        Pass();
        tables.interfaces[0].dwInOctets += 2048;
        tables.interfaces[0].dwOutOctets += 1024;
        Pass();
    }

    // With one counted second, the current, peak and average rates and the total are all the same
    // number, so one text per direction serves four lines. A tab parts label from value and a line
    // break ends each field. The time of copying comes from now when this is called, so call it
    // after the step.
    std::string Lines(const std::string& started, const std::string& duration,
                      const std::string& status) const {
        const TNumberSeparators separators = SystemNumberSeparators();
        const std::string in = FormatByteCount(2048, separators);
        const std::string out = FormatByteCount(1024, separators);
        return " 10.  0.  0.  1\teth0\n" + LocalTimeText(now).toStdString() +
               "\n"
               "适配器描述\teth0\n"
               "MAC地址\t02-00-00-00-00-01\n"
               "速度\t" +
               FormatBitRate(100000000, separators) + "\n时间 开始时间\t" + started +
               "\n时间 持续时间\t" + duration + "\n下载 当前流量/秒\t" + in +
               "\n下载 峰值流量/秒\t" + in + "\n下载 平均流量/秒\t" + in + "\n下载 累计\t" + in +
               "\n上传 当前流量/秒\t" + out + "\n上传 峰值流量/秒\t" + out +
               "\n上传 平均流量/秒\t" + out + "\n上传 累计\t" + out + "\n状态\t" + status + "\n";
    }

    static std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

    void ShowActive() {
        form->show();
        form->activateWindow();
        // Key events need a focused widget in an active window. A failure here leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
};

TEST_F(CopyTest, TheTextHasALinePerFieldForEveryStateOfTheRecord) {
    struct TCase {
        const char* name;
        std::function<void()> step;
        std::string duration;
        std::string status;
    };
    const TCase cases[] = {
        {"counting", [] {}, "00:00:01", "连接, 运行"},
        {"frozen: the figures stay",
         [this] {
             form->BTNFreezeClick(form->BTNFreeze);
             // Arrives while frozen, so it must appear nowhere in the text; only the duration
             // moves on, to two seconds.
             tables.interfaces[0].dwInOctets += 99999;
             Pass();
         },
         "00:00:02", "连接, 不运行"},
        {"vanished",
         [this] {
             tables.interfaces.clear();
             // Another interface keeps the table from being empty while the first is missing from
             // it. The vanished record's duration stays at one second.
             tables.interfaces.push_back(ScriptedTables::Row(2, 0, 0, 0, "other"));
             Pass();
         },
         "00:00:01", "不连接, 不运行"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        // Taken before the step, because neither freezing nor vanishing may change the start time.
        const std::string started = StartedAtText(now).toStdString();
        c.step();
        EXPECT_EQ(form->TrafficPageText().toStdString(), Lines(started, c.duration, c.status));
        // Each case begins again with a new form, so no state carries over.
        form.reset();
    }
}

TEST_F(CopyTest, CtrlCCopiesThePageUnlessAFieldHasASelection) {
    Start();
    const std::string page = form->TrafficPageText().toStdString();
    ShowActive();

    // A text field and a button: the shortcut must work from both, although a field has a Ctrl+C
    // of its own.
    for (QWidget* focus : std::initializer_list<QWidget*>{form->ledTotalIN, form->BTNExit}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        QGuiApplication::clipboard()->setText("before");
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(Clipboard(), page);
    }

    // What the user selected in a field is what the user means.
    form->ledTotalIN->setFocus();
    form->ledTotalIN->selectAll();
    QTest::keyClick(form->ledTotalIN, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), form->ledTotalIN->text().toStdString());

    // Not from the About page.
    QTabBar* pages = form->pc->TabBar();
    // About is the last tab. A real click also puts the page change through the same path as a
    // user's.
    QTest::mouseClick(pages, Qt::LeftButton, Qt::NoModifier,
                      pages->tabRect(pages->count() - 1).center());
    ASSERT_EQ(form->pc->ActivePage(), form->tsAbout);
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(form->pc->TabBar(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), "before");
}

TEST_F(CopyTest, ThePagesMenuCopiesTooAndNothingWithoutARecord) {
    Start();
    ShowActive();
    // A right click on a field opens the page's menu, not the field's own.
    const QPoint at(3, 3);
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, form->ledAvgOUTSec->mapToGlobal(at));
    // sendEvent delivers at once, so the menu already exists when it is looked up by name below.
    QApplication::sendEvent(form->ledAvgOUTSec, &right);
    QMenu* menu = form->findChild<QMenu*>(QStringLiteral("pmTraffic"));
    ASSERT_NE(menu, nullptr);
    QAction* copy = menu->findChild<QAction*>(QStringLiteral("miCopy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text().toStdString(), "复制");
    QGuiApplication::clipboard()->setText("before");
    copy->trigger();
    EXPECT_EQ(Clipboard(), form->TrafficPageText().toStdString());
    menu->close();
    // Deletions put off with deleteLater wait for an event loop; this carries them out now, while
    // the form still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // No record selected: the page shows nothing, and nothing is copied.
    tables.interfaces.clear();
    form.reset();
    CreateForm();
    form->tsTrafficContextPopup(QPoint(1, 1));
    menu = form->findChild<QMenu*>(QStringLiteral("pmTraffic"));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("miCopy"))->isEnabled());
    QGuiApplication::clipboard()->setText("before");
    // The disabled menu entry can't reach this, so it is called directly. It must leave the
    // clipboard as it was and not empty it.
    form->CopyTrafficPage();
    EXPECT_EQ(Clipboard(), "before");
    EXPECT_EQ(form->TrafficPageText(), QString());
}

TEST(LocalTimeText, GivesTheDateAndTheSecond) {
    // 14:05:09 in UTC; the local hour, and even the day, depends on the machine's time zone.
    const TDateTime at = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} +
                         std::chrono::hours{14} + std::chrono::minutes{5} + std::chrono::seconds{9};
    const QDateTime local = QDateTime::fromSecsSinceEpoch(
        static_cast<qint64>(std::chrono::system_clock::to_time_t(at)), Qt::LocalTime);
    const std::string text = LocalTimeText(at).toStdString();
    // The format follows the system, so only parts expected in any of them are checked: minutes
    // with seconds, and the day. A zone half an hour off turns 05:09 into 35:09, so the expected
    // text is worked out from the local time too.
    EXPECT_NE(text.find(local.time().toString(QStringLiteral("mm:ss")).toStdString()),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(std::to_string(local.date().day())), std::string::npos) << text;
}

} // namespace
