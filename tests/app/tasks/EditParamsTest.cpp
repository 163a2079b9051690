/*
 * Checks how the edit record turns into a map and back, how colours become hex text, and what a
 * watermark model holds when new and after a reset. One record is written with info(), read with
 * videoParamsWithInfo() and written again, so rounding on the first pass has to settle by the
 * second.
 */
#include "tasks/EditParams.h"

#include <gtest/gtest.h>

#include "tasks/TaskWatermarkModel.h"

TEST(EditParamsTest, DictionaryForm)
{
    const EditParams fresh;
    EXPECT_TRUE(fresh.saveCuttingArea);
    EXPECT_EQ(fresh.cutRect, QRectF());

    // An empty map still gives a record, but its saveCuttingArea is false where a fresh object has
    // true. Only the missing map, nullopt, gives no record.
    auto empty = EditParams::videoParamsWithInfo(QVariantMap());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->saveCuttingArea);
    EXPECT_EQ(empty->startTime + empty->endTime + empty->duration + empty->origionalDuration + empty->waterRotate, 0.f);
    EXPECT_EQ(empty->baseFrame, QRectF());
    EXPECT_FALSE(EditParams::videoParamsWithInfo(std::nullopt));

    EditParams p;
    p.startTime = 1.5f;
    p.endTime = 9.25f;
    p.duration = 7.75f;
    p.origionalDuration = 30;
    p.saveCuttingArea = false;
    p.cutRect = QRectF(10, 20, 300, 400);
    // Rectangles are written with three decimals, so x = 0.12345 comes back as 0.123 while the
    // whole numbers return exactly.
    p.baseFrame = QRectF(0.12345, -4, 1920, 1080);
    p.waterRotate = 90;
    const QVariantMap info = p.info();
    EXPECT_EQ(info.size(), 9);
    EXPECT_EQ(info.value(kCutRectKey).toString(), QStringLiteral("{10.000,20.000,300.000,400.000}"));
    auto back = EditParams::videoParamsWithInfo(info);
    EXPECT_EQ(back->cutRect, p.cutRect);
    EXPECT_NEAR(back->baseFrame.x(), 0.123, 1e-9);
    EXPECT_EQ(back->baseFrame.size(), p.baseFrame.size());
    EXPECT_FLOAT_EQ(back->endTime, 9.25f);
    EXPECT_FALSE(back->saveCuttingArea);
    EXPECT_EQ(back->info(), EditParams::videoParamsWithInfo(back->info())->info());

    // The platform's nested-brace text reads as well.
    auto nested = EditParams::videoParamsWithInfo(QVariantMap{{kWaterBaseFrameKey, "{{1, 2}, {3, 4}}"}});
    EXPECT_EQ(nested->waterBaseFrame, QRectF(1, 2, 3, 4));
}

TEST(EditParamsTest, HexFromColour)
{
    EXPECT_EQ(EditParams::hexFromUIColor(QColor(255, 0, 0)), QStringLiteral("#FF0000"));
    // 0.5 of 255 is 127.5, which must round up to 128, hex 80; cutting it off would give 7F.
    EXPECT_EQ(EditParams::hexFromUIColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), QStringLiteral("#808080"));
    // The alpha of 0.2 leaves no trace in the text.
    EXPECT_EQ(EditParams::hexFromUIColor(QColor::fromRgbF(0.0f, 0.0f, 1.0f, 0.2f)), QStringLiteral("#0000FF"));
}

TEST(EditParamsTest, WatermarkDefaultsAndReset)
{
    TaskWatermarkModel m;
    EXPECT_FALSE(m.imageFilePath || m.textWatermarkString);
    EXPECT_EQ(m.textFont.family(), QStringLiteral("Arial"));
    EXPECT_EQ(m.textFont.pointSize(), 14);
    EXPECT_EQ(m.textColor, QColor(Qt::white));
    m.watermarkType = 2;
    m.watermarkAlpha = 0.3;
    m.textColor = Qt::red;
    const TaskWatermarkModel copy = m;
    m.reset();
    // After reset() the texts are set but empty, whereas a new model has them unset.
    EXPECT_EQ(m.imageFilePath, QString());
    EXPECT_TRUE(m.imageFilePath.has_value());
    EXPECT_EQ(m.textWatermarkString, QString());
    EXPECT_EQ(m.watermarkType, 0u);
    EXPECT_EQ(m.watermarkAlpha, 1.0);
    EXPECT_EQ(m.textColor, QColor(Qt::white));
    EXPECT_EQ(copy.watermarkType, 2u);
    EXPECT_EQ(copy.textColor, QColor(Qt::red));
}
