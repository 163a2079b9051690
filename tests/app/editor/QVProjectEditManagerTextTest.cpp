/*
 * Adds one text clip through the edit manager and checks what the clip holds afterwards: its text,
 * animation, subtype, duration and a frame in the middle of a picture of known size.
 */
#include <gtest/gtest.h>

#include "EditManagerTestSupport.h"
#include "model/QVAnimation.h"
#include "model/QVTextSource.h"

using QVTest::EditManagerTest;
using QVTest::EditResult;
using QVTest::recordEdit;

namespace {

class QVProjectEditManagerTextTest : public EditManagerTest {};

} // namespace

TEST_F(QVProjectEditManagerTextTest, TextClipsGetTheirTextAnimationAndACentredFrame)
{
    layout({2, 1});
    project->setVideoSize(QSizeF(1000, 500));
    project->setScale(2.0f);
    auto text = QVSource::create<QVTextSource>();
    text->setSubType(3);
    auto animation = QVAnimation::create();
    EditResult result;
    manager->addTextSourceWithSource(text, track(1), animation, 2, QStringLiteral("t"), false, recordEdit(result));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(text->text(), QStringLiteral("TEXT"));
    EXPECT_EQ(text->animation(), animation);
    EXPECT_EQ(text->subType(), 3);
    EXPECT_DOUBLE_EQ(text->duration(), 4);
    const QSizeF atScale = text->textSizeWithScale(2.0);
    const QRectF frame = text->baseFrame();
    // The project scale is 2, so the text measured at that scale is halved to give the frame's
    // size.
    EXPECT_NEAR(frame.width(), atScale.width() / 2, 1e-9);
    EXPECT_NEAR(frame.height(), atScale.height() / 2, 1e-9);
    // The centre is half the video size: 1000 / 2 = 500 across and 500 / 2 = 250 down.
    EXPECT_NEAR(frame.center().x(), 500, 1e-6);
    EXPECT_NEAR(frame.center().y(), 250, 1e-6);
    EXPECT_EQ(frame.size(), text->originalSize());
}
