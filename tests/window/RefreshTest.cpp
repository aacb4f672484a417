// The display refresh: buttons, figures, start time, status line and hint.
#include "FormFixture.h"

#include "DisplayText.h"
#include "TLabeledEdit.h"
#include "TRzBitBtn.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <ctime>

namespace {

// Drives the form over scripted interface tables and compares what its fields and buttons show
// with expected texts, built where needed by the same formatters and the system's locale. Every
// test fills tables.interfaces before CreateForm and runs Pass() so that records exist; further
// passes then carry counter changes into the records, and ShowCurrentTraffic writes the record in
// CurrentTraffic to the fields. The tables, the clock value now and CurrentTraffic are shared
// state, so the order of setting, passing and refreshing matters. The hint tests also measure
// drawn pixels, since a widget's text alone does not tell whether it is cut.
struct StateCase {
    const char* name;
    bool frozen;
    bool vanished;
    bool resumedAfterVanishing;
    bool freezeShown, freezeEnabled, unfreezeEnabled, clearShown, removeShown;
    const char* status;
};

// Visibility and enabling are expected separately: a disconnected record hides both freeze
// buttons, yet BTNUnFreeze is still enabled. Clear and remove exclude each other in every row.
const StateCase StateCases[] = {
    {"counting", false, false, false, true, true, false, true, false, "连接, 运行"},
    {"frozen", true, false, false, true, false, true, true, false, "连接, 不运行"},
    {"disconnected", false, true, false, false, false, true, false, true, "不连接, 不运行"},
    {"disconnected and resumed", false, true, true, false, true, false, false, true,
     "不连接, 运行"},
};

// strftime returns the length without the terminator, or 0 if the text does not fit, which gives
// an empty string. %x and %X follow the C locale, so the expected text is computed here and not
// written out.
std::string LocalFormat(TDateTime at, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    // This test runs on one thread; the C library's own call will do.
    const std::tm local = *std::localtime(&seconds);
    char text[128];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

TDateTime LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    // tm counts years from 1900 and months from 0: December 2026 is stored as 126 and 11.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime decide whether summer time applies on that date. The 0 left by the
    // initialiser would claim standard time and could move midnight by an hour.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

} // namespace

TEST_F(FormTest, ButtonsAndStatusFollowTheRecordState) {
    for (const StateCase& c : StateCases) {
        SCOPED_TRACE(c.name);
        tables.interfaces = {ScriptedTables::Row(1)};
        CreateForm();
        Pass();
        if (c.frozen) {
            CurrentTraffic->Freeze();
        }
        if (c.vanished) {
            // Interface 1 gives way to interface 2, so the pass leaves the selected record without
            // its interface. Unfreezing has to come after this pass, as the last case resumes a
            // record that is already disconnected.
            tables.interfaces.clear();
            tables.interfaces.push_back(ScriptedTables::Row(2));
            Pass();
        }
        if (c.resumedAfterVanishing) {
            CurrentTraffic->Unfreeze();
        }
        form->ShowCurrentTraffic();

        // The form is never shown here, so isVisible() would be false for every button; isHidden()
        // still tells which ones were hidden explicitly.
        EXPECT_EQ(!form->BTNFreeze->isHidden(), c.freezeShown);
        EXPECT_EQ(!form->BTNUnFreeze->isHidden(), c.freezeShown);
        EXPECT_EQ(!form->ClearCountersButton->isHidden(), c.clearShown);
        EXPECT_EQ(!form->RemoveInactiveButton->isHidden(), c.removeShown);
        EXPECT_EQ(form->BTNFreeze->isEnabled(), c.freezeEnabled);
        EXPECT_EQ(form->BTNUnFreeze->isEnabled(), c.unfreezeEnabled);
        EXPECT_EQ(form->StatusText->text(), QString::fromUtf8(c.status));
        form.reset();
    }
}

TEST_F(FormTest, FiguresShowTheSelectedRecord) {
    tables.interfaces = {ScriptedTables::Row(1, 1000, 0, 1000000000u, "  Wired  ")};
    // The wide entry holds in, out and speed. Its out counter goes from 4,000,000,000 to
    // 5,000,000,000 and so passes 4,294,967,296, the limit of 32 bits; its speed is expected in
    // place of the row's 1,000,000,000.
    tables.wide[1] = {1000, 4'000'000'000, 10'000'000'000};
    CreateForm();
    Pass();
    tables.wide[1] = {1000 + 1152, 5'000'000'000, 10'000'000'000};
    Pass();
    tables.wide[1] = {1000 + 1152, 6'000'000'000, 10'000'000'000};
    Pass();

    const TNumberSeparators separators = SystemNumberSeparators();
    const auto bytes = [&](std::uint64_t n) {
        return QString::fromStdString(FormatByteCount(n, separators));
    };
    EXPECT_EQ(form->ledAdapterDescription->text(), "Wired");
    EXPECT_EQ(form->ledMACAddress->text(), "02-00-00-00-00-01");
    EXPECT_EQ(form->ledSpeed->text(),
              QString::fromStdString(FormatBitRate(10'000'000'000, separators)));
    EXPECT_EQ(form->ledOctInSec->text(), bytes(0));
    EXPECT_EQ(form->ledPeakINSec->text(), bytes(1152));
    // 1152 octets arrive in the first of two seconds and none in the second, so the current rate
    // is 0. The average stays 1152, not 576: the idle second does not lower it.
    EXPECT_EQ(form->ledAvgINSec->text(), bytes(1152));
    EXPECT_EQ(form->ledTotalIN->text(), bytes(1152));
    EXPECT_EQ(form->ledOctOUTSec->text(), bytes(1000000000u));
    // The first pass only sets the starting point: 6,000,000,000 - 4,000,000,000 leaves
    // 2,000,000,000.
    EXPECT_EQ(form->ledTotalOUT->text(), bytes(2000000000u));
    EXPECT_EQ(form->ledActiveFor->text(), "00:00:02");
    EXPECT_EQ(form->ledStartedAt->text().toStdString(), LocalFormat(now, "%x %X"));
}

TEST_F(FormTest, StartTimeAtMidnightShowsTheDateAlone) {
    tables.interfaces = {ScriptedTables::Row(1)};
    now = LocalTime(2026, 12, 15, 0, 0, 0);
    CreateForm();
    Pass();
    EXPECT_EQ(form->ledStartedAt->text().toStdString(), LocalFormat(now, "%x"));

    now = LocalTime(2026, 12, 15, 0, 0, 1);
    // Clearing restarts the record's start time at now and refreshes the field without another
    // pass. One second past midnight is enough to bring the time part back.
    form->ClearCountersButtonClick(form->ClearCountersButton);
    EXPECT_EQ(form->ledStartedAt->text().toStdString(), LocalFormat(now, "%x %X"));
}

TEST_F(FormTest, NoSelectionEmptiesOnlyTheTopFieldsAndTheStatus) {
    tables.interfaces = {ScriptedTables::Row(1, 0), ScriptedTables::Row(2, 0)};
    CreateForm();
    Pass();
    tables.Find(1)->dwInOctets = 2048;
    Pass();
    CurrentTraffic->Freeze();
    const QString inTotal = form->ledTotalIN->text();

    CurrentTraffic = nullptr;
    // With nothing selected this also empties the strip and frees the records, so pointers
    // obtained from Tab() before this call must not be used after it.
    form->ShowCurrentTraffic();

    EXPECT_EQ(form->TrafficTabs->Count(), 0) << "the strip is emptied and its records freed";
    EXPECT_EQ(form->TrafficTabs->TabIndex(), -1);
    EXPECT_EQ(form->ledAdapterDescription->text(), "");
    EXPECT_EQ(form->ledMACAddress->text(), "");
    EXPECT_EQ(form->ledSpeed->text(), "");
    EXPECT_EQ(form->StatusText->text(), "");
    EXPECT_EQ(form->ledTotalIN->text(), inTotal);
    EXPECT_FALSE(form->BTNFreeze->isEnabled()) << "the buttons keep their last state";

    Pass();
    ASSERT_EQ(form->TrafficTabs->Count(), 2) << "the next pass makes fresh records";
    EXPECT_EQ(CurrentTraffic, Tab(0));
    // The interface's counter still stands at 2048; a fresh record takes that as its starting
    // point and counts from zero.
    EXPECT_EQ(Tab(0)->TotalIn, 0u);
}

// A refresh formats only figures that changed; a field changed by anything
// else, or showing another record, is still written with the figure.
TEST_F(FormTest, FieldsChangedElsewhereOrOfAnotherRecordAreWrittenAgain) {
    tables.interfaces = {ScriptedTables::Row(1, 0, 0, 10, "first"),
                         ScriptedTables::Row(2, 0, 0, 10, "second")};
    CreateForm();
    Pass();
    tables.Find(1)->dwInOctets = 2048;
    Pass();
    const TNumberSeparators separators = SystemNumberSeparators();
    const QString total = QString::fromStdString(FormatByteCount(2048, separators));
    ASSERT_EQ(form->ledTotalIN->text(), total);
    const QString speed = form->ledSpeed->text();

    // The record itself does not change here. A refresh that compared only figures with those last
    // formatted would leave these foreign texts standing.
    form->ledTotalIN->setText("x");
    form->ledSpeed->setText("");
    form->ledAdapterDescription->setText("y");
    form->StatusText->setText("z");
    form->ShowCurrentTraffic();
    EXPECT_EQ(form->ledTotalIN->text(), total);
    EXPECT_EQ(form->ledSpeed->text(), speed);
    EXPECT_EQ(form->ledAdapterDescription->text(), "first");
    EXPECT_EQ(form->StatusText->text(), QString::fromUtf8("连接, 运行"));

    // Selecting a tab refreshes the fields by itself, so ShowCurrentTraffic is not called for the
    // switch.
    form->TrafficTabs->SetTabIndex(1);
    EXPECT_EQ(form->ledTotalIN->text(), QString::fromStdString(FormatByteCount(0, separators)));
    EXPECT_EQ(form->ledAdapterDescription->text(), "second");
    EXPECT_EQ(form->ledActiveFor->text(), "00:00:01");
    form->TrafficTabs->SetTabIndex(0);
    EXPECT_EQ(form->ledTotalIN->text(), total);
    EXPECT_EQ(form->ledAdapterDescription->text(), "first");
}

TEST_F(FormTest, AnEqualTextRaisesNoChangeNotification) {
    tables.interfaces = {ScriptedTables::Row(1, 0, 0, 10, "same")};
    CreateForm();
    int changes = 0;
    // The form's own handler is kept and called from the counting one, so the field behaves as
    // usual while it is watched.
    const auto handler = form->ledAdapterDescription->OnChange;
    form->ledAdapterDescription->OnChange = [&](QObject* sender) {
        ++changes;
        handler(sender);
    };
    Pass();
    Pass();
    form->ShowCurrentTraffic();
    // The first pass replaces the empty text with "same"; the second pass and the explicit refresh
    // find it equal and add nothing.
    EXPECT_EQ(changes, 1);
}

// The rightmost column in which the edit draws text, from the left edge of
// its text area; -1 for none.
int LastTextColumn(QWidget* edit) {
    const QImage image = edit->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // The scan runs from the right and leaves out the outermost rows and columns, so that a frame
    // drawn there is not taken for text. Columns are image pixels, divided by the ratio to get
    // widget units.
    for (int x = image.width() - 2; x > 0; --x) {
        for (int y = 1; y < image.height() - 1; ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                return static_cast<int>(x / ratio);
            }
        }
    }
    return -1;
}

// Whenever the edit cuts the description, and only then, the whole text is
// offered as a hint. Cut is judged from what the edit draws: its last text
// column falls short of the last one the text has in a wide edit.
TEST_F(FormTest, DescriptionHintAppearsWheneverTheTextIsCut) {
    const std::string description = "Intel(R) Ethernet Connection I219-LM with a long name";
    tables.interfaces = {ScriptedTables::Row(1, 0, 0, 10, description)};
    CreateForm();
    form->show();
    TLabeledEdit* edit = form->ledAdapterDescription;
    const int height = edit->height();
    edit->resize(800, height);
    Pass();
    ASSERT_EQ(edit->toolTip(), "");
    const int whole = LastTextColumn(edit);
    // Guards the measurement: a result of -1 or a stray dark pixel would make every comparison
    // below meaningless.
    ASSERT_GT(whole, 100);

    int cut = 0, shown = 0;
    for (int width = whole - 12; width <= whole + 12; ++width) {
        edit->resize(width, height);
        // The text stays the same while the width changes, so the handler is called directly to
        // judge the hint for the new width.
        form->ledAdapterDescriptionChange(edit);
        const bool isCut = LastTextColumn(edit) < whole;
        const bool hinted = !edit->toolTip().isEmpty();
        cut += isCut ? 1 : 0;
        shown += isCut ? 0 : 1;
        if (isCut) {
            EXPECT_EQ(edit->toolTip().toStdString(), description) << "edit " << width << " px";
        }
        // From the first uncut width up to 7 px beyond whole, a hint is tolerated either way; only
        // a missing hint on cut text or one with 8 px to spare fails.
        if (width >= whole + 8) {
            EXPECT_FALSE(hinted) << "edit " << width << " px shows it whole with room to spare";
        }
    }
    EXPECT_GT(cut, 0);
    EXPECT_GT(shown, 0);

    edit->setText("");
    EXPECT_EQ(edit->toolTip(), "");
}

TEST_F(FormTest, SystemTextsAreShownAsPlainText) {
    const std::string markup = "<b>bold</b> & <i>x</i>";
    tables.interfaces = {ScriptedTables::Row(1, 0, 0, 10, markup)};
    CreateForm();
    form->ledAdapterDescription->resize(20, form->ledAdapterDescription->height());
    Pass();
    EXPECT_EQ(form->ledAdapterDescription->text().toStdString(), markup);
    const QString hint = form->ledAdapterDescription->toolTip();
    // Qt renders a tooltip that looks like markup as rich text, so the hint must be escaped while
    // the field keeps the raw characters.
    EXPECT_TRUE(hint.contains("&lt;b&gt;bold&lt;/b&gt; &amp;")) << hint.toStdString();
}
