/*
 * Computes the editor window's layout for each way the pages open it and checks the resulting
 * rectangles by geometry instead of fixed coordinates. A model is filled from a default preset,
 * switched to create or edit mode and passed to PresetEditorLayout::compute() with the window
 * size. The boxes are then checked from top to bottom, against the model's constants, and with the
 * fields and buttons inside them. Coordinates have y pointing up, so a larger y lies higher in the
 * window.
 */
#include "presets/PresetEditorLayout.h"

#include <gtest/gtest.h>

#include "tasks/VideoParams.h"

namespace {

struct Opening {
    PresetEditorKind kind;
    bool create;
    bool audio;
    double height; // as the opening page sizes the window
};

// Every opening the pages make: create 677; edit 641, or 481 without audio; the device page always 677.
const Opening kOpenings[] = {
    {PresetEditorKind::Format, true, true, 677},   {PresetEditorKind::Format, false, true, 641},
    {PresetEditorKind::Format, false, false, 481}, {PresetEditorKind::Device, true, true, 677},
    {PresetEditorKind::Device, false, true, 677},  {PresetEditorKind::Device, false, false, 677},
    {PresetEditorKind::Audio, true, true, 677},    {PresetEditorKind::Audio, false, true, 641},
};

constexpr double kWidth = 658;

// Edges may touch the window border, but an empty rectangle fails, so an element that was not laid
// out is noticed. With y pointing up, top() is the lower edge on screen and bottom() the upper
// one.
bool inside(const QRectF& r, double height)
{
    return r.left() >= 0 && r.top() >= 0 && r.right() <= kWidth && r.bottom() <= height && !r.isEmpty();
}

} // namespace

TEST(PresetEditorLayout, EveryOpeningFitsWithoutOverlaps)
{
    const double titles[3] = {48, 38, 40};
    for (const Opening& o : kOpenings) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(o.kind) << " create " << o.create << " audio " << o.audio);
        PresetEditorModel model(o.kind);
        auto preset = o.kind == PresetEditorKind::Audio ? VideoParams::defaultParamsForAudio() : VideoParams::defaultParams();
        // Must be set before updateWithVideoParams(), because the model works on a copy and would
        // not see a later change to this preset.
        preset->supportAudio = o.audio;
        model.updateWithVideoParams(preset);
        model.setIsCreateMode(o.create);
        const PresetEditorLayout l = PresetEditorLayout::compute(model, kWidth, o.height, titles);

        // Rows and boxes in y-up order from the top: (format row), name row, quality box, settings boxes, bar.
        std::vector<QRectF> stack;
        if (o.create) stack.push_back(l.typePopView);
        stack.push_back(l.nameFieldBGView);
        stack.push_back(l.qualitylineView);
        // The audio editor has no video box and a preset without audio no audio box. Leaving them
        // out makes the neighbours on either side follow each other directly in the check below.
        if (o.kind != PresetEditorKind::Audio) stack.push_back(l.videolineView);
        if (o.audio) stack.push_back(l.audiolineView);
        stack.push_back(l.seplineView);
        stack.push_back(l.createView);
        for (const QRectF& r : stack) EXPECT_TRUE(inside(r, o.height)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // y plus height is the upper edge of an item, which may touch but not pass the lower edge
        // of the item before it.
        for (size_t i = 1; i < stack.size(); ++i)
            EXPECT_LE(stack[i].y() + stack[i].height(), stack[i - 1].y()) << "item " << i << " reaches into the one above";
        EXPECT_FALSE(l.cancelCreateView.intersects(l.createView));

        // The model's constants: the name row's top below the title strip, the video box above the bottom.
        const double nameTop = o.height - (l.nameFieldBGView.y() + l.nameFieldBGView.height());
        EXPECT_DOUBLE_EQ(nameTop, PresetEditorLayout::kTitleBarHeight + model.nameViewTopConst());
        // For the format editor the constant is 202 with audio and 43 without, so the box starts
        // at 214 or 55 above the bottom.
        if (o.kind != PresetEditorKind::Audio)
            EXPECT_DOUBLE_EQ(l.videolineView.y(), model.videoBGBottomConst() + 12);

        // Each field lies inside its box; no two fields or captions overlap.
        const QRectF& videoBox = l.videolineView;
        for (size_t i = 0; i < l.fields.size(); ++i) {
            const PresetEditorLayout::Field& f = l.fields[i];
            const bool audioField = f.pop == PresetEditorPop::AudioEncoder || f.pop == PresetEditorPop::Channels ||
                                    f.pop == PresetEditorPop::SampleRate || f.pop == PresetEditorPop::AudioBitRate;
            const QRectF& box = audioField ? l.audiolineView : videoBox;
            // Without audio there is no box to hold these fields. The pair check of a video field
            // below still runs against them.
            if (audioField && !o.audio) continue;
            EXPECT_TRUE(box.contains(f.popView)) << static_cast<int>(f.pop);
            EXPECT_TRUE(box.contains(f.caption)) << static_cast<int>(f.pop);
            EXPECT_FALSE(f.caption.intersects(f.popView));
            for (size_t j = i + 1; j < l.fields.size(); ++j) {
                EXPECT_FALSE(f.popView.intersects(l.fields[j].popView)) << i << " " << j;
                EXPECT_FALSE(f.popView.intersects(l.fields[j].caption)) << i << " " << j;
            }
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(l.qualitylineView.contains(l.qualityButtons[i]));
            EXPECT_FALSE(l.qualityButtons[i].intersects(l.qualityCaptions[i]));
            if (i > 0) EXPECT_FALSE(l.qualityCaptions[i - 1].intersects(l.qualityButtons[i]));
        }
        // The title sits on the box's top border.
        const double qualityTop = l.qualitylineView.y() + l.qualitylineView.height();
        // With y up, the label's lower edge must be below the border and its upper edge above it,
        // so the border line runs through the label.
        EXPECT_LT(l.qualityTitleLabel.y(), qualityTop);
        EXPECT_GT(l.qualityTitleLabel.y() + l.qualityTitleLabel.height(), qualityTop);
    }
}
