// The number field by keys, the other text fields, the centring inset and the decimal rounding.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QIntValidator>
#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/QOnlyIntegerValueFormatter.h"
#include "controls/services/QDecimalNumber.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/CustomTextField.h"
#include "controls/widgets/QBaseTextField.h"
#include "controls/widgets/QBaseTextFieldCell.h"
#include "controls/widgets/QNumberField.h"
#include "controls/widgets/QStepperView.h"

namespace {

// Each case gives the text after the edit first and the text before it second. An edit that only
// drops characters is taken whatever remains ("abc" to "ac"), so a field holding bad text can
// still be emptied. Any other result must be digits with a value within the maximum, even when it
// is shorter than the old text: "123" to ".3" is refused, as the point was not there before.
TEST(QOnlyIntegerValueFormatter, EditDecisions)
{
    struct Case {
        const char* partial;
        const char* original;
        quint64 max;
        bool accepted;
    };
    // The last rows fix the default maximum at 9223372036854775807, the largest signed 64-bit
    // value: that number is taken and the next one refused. The twenty nines do not even fit into
    // 64 unsigned bits, so they must be refused rather than wrap round to a small value.
    const Case cases[] = {
        {"6", "", 640, true},     {"64", "6", 640, true},  {"640", "64", 640, true},  {"6400", "640", 640, false},
        {"641", "64", 640, false}, {"6a", "6", 640, false}, {"-6", "6", 640, false},  {"6.", "6", 640, false},
        {"12.5", "12", 1000, false}, {" 6", "6", 640, false}, {"12a", "", 640, false},  {"64", "640", 640, true},
        {"", "6", 640, true},      {"ab", "abc", 640, true}, {"ac", "abc", 640, true}, // deleting: always taken
        // Replacing a selection by text of the same length or shorter: digits within the maximum only.
        {".3", "123", 640, false}, {"x3", "123", 640, false}, {"-3", "123", 640, false}, {"1.3", "123", 640, false},
        {"93", "123", 640, true},  {"940", "640", 640, false}, {"ab", "xy", 640, false}, {"1 3", "123", 640, false},
        {"99999999999999999999", "9999999999999999999", QOnlyIntegerValueFormatter::kDefaultMax, false}, // past 64 bits
        {"9223372036854775807", "922337203685477580", QOnlyIntegerValueFormatter::kDefaultMax, true},
        {"9223372036854775808", "922337203685477580", QOnlyIntegerValueFormatter::kDefaultMax, false},
    };
    // The failure message reads old text, then new text, the reverse of the argument order.
    for (const Case& c : cases)
        EXPECT_EQ(QOnlyIntegerValueFormatter::isPartialStringValid(QString::fromLatin1(c.partial), QString::fromLatin1(c.original), c.max),
                  c.accepted)
            << c.original << " -> " << c.partial;
}

// The steps build on each other: each edit starts from the text the one before it left, so a step
// put in between changes what the later ones expect.
TEST(QNumberField, TakesDigitsUpToItsMaxByKeys)
{
    QNumberField field;
    EXPECT_EQ(field.max(), QOnlyIntegerValueFormatter::kDefaultMax);
    field.setMax(640);
    field.setFormatter(new QIntValidator(&field)); // ignored
    EXPECT_TRUE(field.inputMethodHints() & Qt::ImhDigitsOnly);
    field.show();
    field.setFocus();

    // The keys arrive one at a time, so "6", "64" and "640" each pass the check on their own.
    QTest::keyClicks(&field, QStringLiteral("640"));
    EXPECT_EQ(field.text(), QStringLiteral("640"));
    // The zero is a digit but would make 6400, above 640; the other three are refused as
    // characters.
    for (const char* refused : {"0", "a", "-", "."}) {
        QTest::keyClicks(&field, QString::fromLatin1(refused));
        EXPECT_EQ(field.text(), QStringLiteral("640")) << refused;
    }
    // Deleting always works, down to the empty field.
    for (const char* left : {"64", "6", ""}) {
        QTest::keyClick(&field, Qt::Key_Backspace);
        EXPECT_EQ(field.text(), QString::fromLatin1(left));
    }
    // Two separate edits: the minus is refused and leaves the field empty, then the 5 is taken.
    QTest::keyClicks(&field, QStringLiteral("-5"));
    EXPECT_EQ(field.text(), QStringLiteral("5"));

    // A paste is judged as one edit. The "12a" is refused whole, without keeping its digits, while
    // "12" after the 5 makes 512, which is within 640.
    QApplication::clipboard()->setText(QStringLiteral("12a"));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("5"));
    QApplication::clipboard()->setText(QStringLiteral("12"));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("512"));

    // Ctrl+A selects everything; a digit then replaces it.
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field.selectedText(), QStringLiteral("512"));
    // One digit in place of three makes the text shorter, but 7 does not occur in 512, so this
    // passes as a number within the maximum and not as a deletion.
    QTest::keyClicks(&field, QStringLiteral("7"));
    EXPECT_EQ(field.text(), QStringLiteral("7"));
    // Ctrl+Shift+V is no paste here.
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field.text(), QStringLiteral("7"));
}

// Typing over a selection replaces it by no more characters than it held: such edits, too, must leave
// digits only (the GIF size fields took "1.5", "x" and "-"). A validator set through QLineEdit does not
// replace the rule.
TEST(QNumberField, TypingOverASelectionLeavesDigitsOnly)
{
    QNumberField field;
    field.setMax(4096);
    QLineEdit& base = field;
    // QLineEdit::setValidator is not virtual, so a call through the base reference cannot be
    // caught by an override in the field. The validator's range reaches below zero, so by itself
    // it would let a leading minus through.
    base.setValidator(new QIntValidator(-100000, 100000, &field));
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, QStringLiteral("1280"));
    ASSERT_EQ(field.text(), QStringLiteral("1280"));
    for (const char* typed : {".", "x", "-", " "}) {
        SCOPED_TRACE(typed);
        // Typing a point here would turn "1280" into "1.0", and over the whole text into "."
        // alone. Both are shorter than before, which must not make them count as deletions.
        field.setSelection(1, 2); // "28"
        QTest::keyClicks(&field, QString::fromLatin1(typed));
        EXPECT_EQ(field.text(), QStringLiteral("1280"));
        field.selectAll();
        QTest::keyClicks(&field, QString::fromLatin1(typed));
        EXPECT_EQ(field.text(), QStringLiteral("1280"));
    }
    // Checked after the typing: by now the validator in force is the field's own formatter, not
    // the one set above.
    EXPECT_EQ(field.validator(), field.formatter());
    // A pasted "1.5" over the whole text is refused; digits over a selection are taken.
    QApplication::clipboard()->setText(QStringLiteral("1.5"));
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("1280"));
    // The 9 replaces "28" between the 1 and the 0, giving 190.
    field.setSelection(1, 2);
    QTest::keyClicks(&field, QStringLiteral("9"));
    EXPECT_EQ(field.text(), QStringLiteral("190"));
}

TEST(QBaseTextFieldCell, CentringInset)
{
    // Ascender plus descender 9.3: 20 high gives 0, 30 high gives 5.
    EXPECT_EQ(QBaseTextFieldCell::adjustedFrameToVerticallyCenterText(QRectF(0, 0, 100, 20), 12.0, -2.7), QRectF(0, 0, 100, 20));
    EXPECT_EQ(QBaseTextFieldCell::adjustedFrameToVerticallyCenterText(QRectF(0, 0, 100, 30), 12.0, -2.7), QRectF(0, 5, 100, 20));
    // The expected inset is half the height less the sum of ascender and descender, its fraction
    // dropped: 40 / 2 - 7 = 13. The top moves from 2 to 15 and the height loses 13 at both ends,
    // 40 - 26 = 14; left edge and width stay.
    EXPECT_EQ(QBaseTextFieldCell::adjustedFrameToVerticallyCenterText(QRectF(4, 2, 50, 40), 10.0, -3.0), QRectF(4, 15, 50, 14));
}

TEST(QDecimalNumber, RoundsToSixDecimals)
{
    struct Case {
        double value;
        const char* text;
    };
    // Trailing zeros and a bare point are dropped, so 2.0000004 reads "2". A tiny negative number
    // that rounds to zero must come out without a minus sign.
    const Case cases[] = {{0.1, "0.1"}, {0.5, "0.5"}, {2.0000004, "2"}, {1.23456789, "1.234568"}, {-1.5, "-1.5"}, {-0.0000001, "0"}, {100, "100"}};
    for (const Case& c : cases) EXPECT_EQ(QDecimalNumber::stringWithDecimalNumber(c.value), QString::fromLatin1(c.text)) << c.value;
    EXPECT_DOUBLE_EQ(QDecimalNumber::doubleWithdecimalNumber(1.23456789), 1.234568);
    EXPECT_FLOAT_EQ(QDecimalNumber::floatWithdecimalNumber(2.0000004), 2.0f);
}

// Counts the reports and keeps the last sender, so the test can tell a missing report from a
// repeated one.
struct Recorder : CustomTextFieldDelegate {
    int calls = 0;
    CustomTextField* last = nullptr;
    void customTextFieldWillBeginEditing(CustomTextField* field) override
    {
        ++calls;
        last = field;
    }
};

TEST(TextFields, TheClickThatStartsEditingIsReportedAndTheCaretIsLight)
{
    QWidget window;
    auto* field = new CustomTextField(&window);
    field->setGeometry(10, 10, 200, 24);
    auto* base = new QBaseTextField(&window);
    base->setGeometry(10, 40, 200, 24);
    window.show();
    window.activateWindow();
    // Qt gives keyboard focus only inside the active window, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Recorder recorder;
    field->setDelegate(&recorder);
    // Focus is put on the other field first, so that the click below is what starts the editing.
    base->setFocus();
    ASSERT_TRUE(QVTest::waitUntil([&] { return base->hasFocus(); }));
    // The caret's colour is checked through the palette's text role.
    EXPECT_EQ(base->palette().color(QPalette::Text), QBaseTextField::insertionPointColor());

    QVTest::clickLikeUser(field, QPoint(20, 12));
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.last, field);
    QVTest::clickLikeUser(field, QPoint(30, 12)); // already editing
    EXPECT_EQ(recorder.calls, 1);

    // Taking the focus away ends the editing; without it the next click would count as one in a
    // field already being edited.
    base->setFocus();
    ASSERT_TRUE(QVTest::waitUntil([&] { return base->hasFocus(); }));
    QVTest::clickLikeUser(field, QPoint(20, 12)); // editing starts again
    EXPECT_EQ(recorder.calls, 2);
}

TEST(TextFields, Screenshot)
{
    // The theme is installed on the application, not on the panel, and this test does not take it
    // off again.
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.resize(240, 130);
    auto* number = new QNumberField(&panel);
    number->setGeometry(10, 10, 100, 24);
    number->setText(QStringLiteral("640"));
    auto* text = new QBaseTextField(&panel);
    text->setGeometry(10, 44, 220, 24);
    text->setPlaceholderText(QStringLiteral("Paste the link here"));
    auto* link = new CustomTextField(&panel);
    link->setGeometry(10, 78, 220, 30);
    link->setText(QStringLiteral("https://example.com/video"));
    QBaseTextFieldCell::applyTo(*link);
    auto* stepper = new QStepperView(&panel);
    stepper->setGeometry(120, 10, 110, 24);
    const QVTest::WidgetGrab grab = QVTest::grabWidget(panel, QStringLiteral("controls"), QStringLiteral("text_fields"));
    EXPECT_TRUE(grab.ok());
    // An assertion and not an expectation, because the next line uses the pointer.
    ASSERT_NE(stepper->slideView(), nullptr);
    // A line one pixel high across the full width at half the stepper's height: 24 / 2 = 12.
    EXPECT_EQ(stepper->slideView()->geometry(), QRect(0, 12, 110, 1));
}

} // namespace
