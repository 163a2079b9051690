#include "presets/EditorExportParams.h"

#include <gtest/gtest.h>

#include "model/EditorExport.h"

// The added fields stay out of the dictionary form; reading one back does what the base record does.
TEST(EditorExportParams, AddedFieldsStayOutOfTheDictionary)
{
    auto params = EditorExportParams::create();
    params->formatType = QStringLiteral("MP4");
    params->video_bitrates = QStringLiteral("5000");
    params->exportType = QStringLiteral("Device");
    params->deviceNameString = QStringLiteral("Apple TV 4K");
    params->videoSizePString = QStringLiteral("720P");
    params->sharePlatScale = QStringLiteral("16:9");
    const QVariantMap info = params->info();
    for (const QVariant& v : info) {
        EXPECT_NE(v.toString(), QStringLiteral("Apple TV 4K"));
        EXPECT_NE(v.toString(), QStringLiteral("16:9"));
    }

    const auto read = EditorExportParams::createWithInfo(info);
    EXPECT_EQ(read->formatType, QStringLiteral("MP4"));
    EXPECT_EQ(read->video_bitrates, QStringLiteral("5000"));
    EXPECT_EQ(read->infoDict, info);
    EXPECT_FALSE(read->exportType);
    EXPECT_FALSE(read->deviceNameString);

    // The engine's record holds the application's setting without knowing its type.
    auto record = EditorExport::create();
    record->setDeviceExportParams(params);
    EXPECT_EQ(record->deviceExportParams(), params);
    EXPECT_EQ(EditorExport::videoQualitySizeWithDevcieName(*record->deviceExportParams()->deviceNameString).size(), 10);
}
