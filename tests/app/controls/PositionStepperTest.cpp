// The position stepper field as a widget: its buttons by mouse, typed text on Enter (on the kit's flat text field), and the crop selection
// overlay driven through it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/CropSelectionRules.h"
#include "controls/rules/CutPostionCountingDelegate.h"
#include "controls/widgets/QBaseTextField.h"
#include "controls/widgets/QDottedOverlayView.h"
#include "controls/widgets/QPostitionSetView.h"

namespace {

struct StepperRecorder : CutPostionCountingDelegate {
    void CutPostionActionView(QPostitionSetView* view, const QString& value) override
    {
        calls.push_back({view, value});
        if (overlay) overlay->setpositionWithView(*view, value);
    }
    std::vector<std::pair<QPostitionSetView*, QString>> calls;
    QDottedOverlayView* overlay = nullptr;
};

void typeAndEnter(QLineEdit& field, const QString& text)
{
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
}

} // namespace

TEST(QPostitionSetView, ButtonsStepWithinTheLimitsAndTypedTextPassesUnchanged)
{
    QPostitionSetView field;
    StepperRecorder recorder;
    field.setDelegate(&recorder);
    field.setThresholdMin(QStringLiteral("0"));
    field.setThresholdMax(QStringLiteral("10"));
    field.resize(field.sizeHint());
    field.show();

    field.setPosition(QStringLiteral("10"));
    QVTest::clickLikeUser(field.plusButton());
    EXPECT_EQ(field.contentLabel()->text(), QStringLiteral("10"));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls.back(), std::make_pair(&field, QStringLiteral("10")));
    field.setPosition(QStringLiteral("0"));
    QVTest::clickLikeUser(field.minusButton());
    EXPECT_EQ(recorder.calls.back().second, QStringLiteral("0"));

    field.setThresholdMax(QStringLiteral("100"));
    field.setPosition(QStringLiteral("12.5"));
    EXPECT_EQ(field.contentLabel()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(field.temp(), 12);
    QVTest::clickLikeUser(field.plusButton());
    EXPECT_EQ(field.contentLabel()->text(), QStringLiteral("13"));
    EXPECT_EQ(recorder.calls.back().second, QStringLiteral("13"));

    // Typed 300 is passed on as typed, above the maximum; the buttons step on from the earlier number.
    typeAndEnter(*field.contentLabel(), QStringLiteral("300"));
    EXPECT_EQ(recorder.calls.back().second, QStringLiteral("300"));
    EXPECT_EQ(field.temp(), 13);
    QVTest::clickLikeUser(field.plusButton());
    EXPECT_EQ(recorder.calls.back().second, QStringLiteral("14"));

    // Without a delegate the buttons still step and show.
    field.setDelegate(nullptr);
    const size_t reports = recorder.calls.size();
    QVTest::clickLikeUser(field.minusButton());
    EXPECT_EQ(field.contentLabel()->text(), QStringLiteral("13"));
    EXPECT_EQ(recorder.calls.size(), reports);
}

TEST(QPostitionSetView, FieldsDriveTheCropSelection)
{
    QWidget window;
    window.resize(400, 340);
    auto* overlay = new QDottedOverlayView(&window);
    overlay->setGeometry(0, 0, 400, 300);
    QPostitionSetView* fields[4];
    StepperRecorder recorder;
    recorder.overlay = overlay;
    for (quint64 i = 0; i < 4; ++i) {
        fields[i] = new QPostitionSetView(&window);
        fields[i]->setGeometry(int(i) * 100, 308, 96, 26);
        fields[i]->setRectIndex(i);
        fields[i]->setThresholdMin(QStringLiteral("0"));
        fields[i]->setThresholdMax(QStringLiteral("400"));
        fields[i]->setDelegate(&recorder);
    }
    window.show();
    overlay->setCropRect(QRectF(30, 0, 100, 50));

    typeAndEnter(*fields[0]->contentLabel(), QStringLiteral("12.7"));
    EXPECT_EQ(overlay->selectionFrame(), QRectF(double(12.7f), 0, 118, 50));
    // Text that is no number reads 0 and is held like 0; the field keeps what was typed.
    typeAndEnter(*fields[0]->contentLabel(), QStringLiteral("abc"));
    EXPECT_EQ(overlay->selectionFrame().x(), 0);
    EXPECT_EQ(fields[0]->contentLabel()->text(), QStringLiteral("abc"));
    // The width's field stepped by its button from 49: 50.
    fields[2]->setPosition(QStringLiteral("49"));
    QVTest::clickLikeUser(fields[2]->plusButton());
    EXPECT_EQ(overlay->selectionFrame().width(), 50);
    // The height typed past the top: held to the overlay.
    typeAndEnter(*fields[3]->contentLabel(), QStringLiteral("999"));
    EXPECT_EQ(overlay->selectionFrame().height(), 300);
    EXPECT_EQ(recorder.calls.back().first, fields[3]);

    QWidget strip;
    strip.resize(4 * 100, 30);
    const char* values[] = {"12", "0", "320", "180"};
    for (int i = 0; i < 4; ++i) {
        auto* field = new QPostitionSetView(&strip);
        field->setGeometry(i * 100 + 2, 2, 96, 26);
        field->setPosition(QString::fromLatin1(values[i]));
    }
    ASSERT_TRUE(QVTest::grabWidget(strip, QStringLiteral("controls"), QStringLiteral("position-stepper")).ok());
}
