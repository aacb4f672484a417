// The form's layout helpers on their own: docking and anchoring, the group
// box's frame through its caption, and labels fitted to their captions.
#include "TCaptionedGroupBox.h"
#include "TFormAlign.h"
#include "TLabelFit.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// ---- TFormAlign ----------------------------------------------------------------

// A 300 x 200 form: a 40-px bottom panel, a client panel over the rest with
// a 5-px inset, and inside that a 20-px bottom strip, a client box and a
// control anchored 10 px from the client panel's right edge.
class FormAlignTest : public testing::Test {
protected:
    FormAlignTest() {
        form.resize(300, 200);
        align->AddSite(&form, {});
        align->AddSite(main, {5, 5, 5, 5}, [this] { ++placed; });
        align->Dock(bottom, TFormAlign::Align::Bottom);
        align->Dock(main, TFormAlign::Align::Client);
        align->Dock(strip, TFormAlign::Align::Bottom);
        align->Dock(box, TFormAlign::Align::Client);
        align->Realign();
        stretched->setGeometry(20, 10, 100, 20);
        moved->setGeometry(200, 10, 30, 20);
        align->AnchorRight(stretched, true);
        align->AnchorRight(moved, false);
    }

    QWidget form;
    TFormAlign* align = new TFormAlign(&form);
    QFrame* bottom = Panel(&form, 40);
    QFrame* main = Panel(&form, 10);
    QFrame* strip = Panel(main, 20);
    QFrame* box = Panel(main, 10);
    QFrame* stretched = Panel(box, 20);
    QFrame* moved = Panel(box, 20);
    int placed = 0;

private:
    static QFrame* Panel(QWidget* parent, int height) {
        auto* panel = new QFrame(parent);
        panel->resize(50, height);
        return panel;
    }
};

TEST_F(FormAlignTest, DocksBottomThenClientWithinTheInset) {
    EXPECT_EQ(bottom->geometry(), QRect(0, 160, 300, 40));
    EXPECT_EQ(main->geometry(), QRect(0, 0, 300, 160));
    EXPECT_EQ(strip->geometry(), QRect(5, 135, 290, 20));
    EXPECT_EQ(box->geometry(), QRect(5, 5, 290, 130));
    EXPECT_GT(placed, 0);
}

TEST_F(FormAlignTest, AHiddenDockedControlGivesUpItsSpace) {
    bottom->hide();
    EXPECT_EQ(main->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(box->geometry(), QRect(5, 5, 290, 170));
    bottom->show();
    EXPECT_EQ(main->geometry(), QRect(0, 0, 300, 160));
}

TEST_F(FormAlignTest, AnchoredControlsKeepTheirDistanceFromTheRightEdge) {
    const int stretchedRight = box->width() - stretched->geometry().right();
    const int movedRight = box->width() - moved->geometry().right();
    // A hidden form gets its resize event only when shown.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.resize(400, 200);
    EXPECT_EQ(box->width(), 390);
    EXPECT_EQ(stretched->x(), 20) << "stretched: the left edge stays";
    EXPECT_EQ(box->width() - stretched->geometry().right(), stretchedRight);
    EXPECT_EQ(moved->width(), 30) << "moved: the width stays";
    EXPECT_EQ(box->width() - moved->geometry().right(), movedRight);
}

TEST_F(FormAlignTest, CentresTheFormWhenFirstShownAndStopsWhenDeleted) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form.frameGeometry().center().y() - screen.center().y()), 1);

    delete align;
    bottom->hide();
    EXPECT_EQ(main->geometry(), QRect(0, 0, 300, 160)) << "nothing is placed any more";
}

// ---- TCaptionedGroupBox ----------------------------------------------------------

bool DarkerThanTheFace(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) <
           qGray(image.pixel(image.width() / 2, image.height() / 2)) - 20;
}

TEST(CaptionedGroupBox, TheFrameLineRunsThroughTheMiddleOfTheCaption) {
    TCaptionedGroupBox box;
    box.setFont(QFont(QStringLiteral("Liberation Sans")));
    box.resize(200, 60);
    box.setTitle(QStringLiteral("Time:"));
    const QRect caption = box.CaptionRect();
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_EQ(caption.left(), 7);
    const QImage image = box.grab().toImage();
    if (image.devicePixelRatio() != 1.0) {
        GTEST_SKIP() << "the pixels are checked at scale 1";
    }
    const int line = caption.height() / 2;
    // The top line runs at the caption's middle, right of it, not under it.
    EXPECT_TRUE(DarkerThanTheFace(image, caption.right() + 10, line));
    EXPECT_FALSE(DarkerThanTheFace(image, caption.right() + 10, line - 2));
    EXPECT_TRUE(DarkerThanTheFace(image, 2, line));
    EXPECT_FALSE(DarkerThanTheFace(image, caption.left() + 1, line))
        << "the caption's box is clear of the line";
    EXPECT_TRUE(DarkerThanTheFace(image, 0, 40)) << "the left side of the frame";
    EXPECT_TRUE(DarkerThanTheFace(image, 198, 40)) << "the right side of the frame";

    // Without a caption the frame starts at the top.
    box.setTitle(QString());
    EXPECT_TRUE(box.CaptionRect().isEmpty());
    EXPECT_TRUE(DarkerThanTheFace(box.grab().toImage(), 100, 0));
}

// ---- TLabelFit -------------------------------------------------------------------

TEST(LabelFit, KeepsALabelAsLargeAsItsCaption) {
    QWidget parent;
    parent.resize(300, 100);
    auto* left = new QLabel(QStringLiteral("Speed"), &parent);
    left->setGeometry(20, 10, 5, 5);
    auto* right = new QLabel(QStringLiteral("HomePage:"), &parent);
    right->setAlignment(Qt::AlignRight | Qt::AlignTop);
    right->setGeometry(100, 40, 80, 14);
    FitToCaption(left);
    FitToCaption(right);
    EXPECT_EQ(left->size(), left->sizeHint());
    EXPECT_EQ(left->pos(), QPoint(20, 10));
    EXPECT_EQ(right->geometry().right() + 1, 180);

    SetFittedCaption(left, QStringLiteral("适配器描述 and more"));
    SetFittedCaption(right, QStringLiteral("主页:"));
    EXPECT_EQ(left->size(), left->sizeHint());
    EXPECT_EQ(left->pos(), QPoint(20, 10)) << "the left edge stays";
    EXPECT_EQ(right->size(), right->sizeHint());
    EXPECT_EQ(right->geometry().right() + 1, 180) << "a right-aligned label keeps its right edge";

    // A font that reaches the labels later, as the form's does.
    QFont big = parent.font();
    big.setPixelSize(30);
    parent.setFont(big);
    EXPECT_EQ(left->font().pixelSize(), 30);
    EXPECT_EQ(left->size(), left->sizeHint());
    EXPECT_EQ(right->size(), right->sizeHint());
    EXPECT_EQ(right->geometry().right() + 1, 180);

    // A caption set behind its back fits by the time it is seen.
    left->setText(QStringLiteral("a much longer caption than before"));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(left->size(), left->sizeHint());
}

} // namespace
