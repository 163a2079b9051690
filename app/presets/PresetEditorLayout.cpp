#include "presets/PresetEditorLayout.h"

namespace {

constexpr double kSideMargin = 30;    // boxes and rows from the window's sides
constexpr double kInnerMargin = 20;   // fields from their box's frame
constexpr double kRowHeight = 30;     // a drop-down or the name field
constexpr double kRowStep = 48;       // from one field row to the next
constexpr double kFirstRowOffset = 24; // from a box's top border to its first row
constexpr double kCaptionWidth = 110;
constexpr double kBoxTitleHeight = 18; // a box title sits on the frame's top border
constexpr double kBoxInset = 12;       // a frame inside its box area
constexpr double kButtonWidth = 100;
constexpr double kButtonHeight = 30;

// Rectangles given by their distance from the window's top edge, turned into y-up rectangles.
struct TopDown {
    double height;
    QRectF rect(double x, double top, double w, double h) const { return {x, height - top - h, w, h}; }
};

} // namespace

PresetEditorLayout PresetEditorLayout::compute(const PresetEditorModel& model, double width, double height,
                                               const double (&titleWidths)[3])
{
    PresetEditorLayout l;
    const TopDown td{height};
    const double content = height - kTitleBarHeight; // the area below the title strip
    const double top = kTitleBarHeight;
    const double boxWidth = width - 2 * kSideMargin;
    const double right = width - kSideMargin;

    l.titleBar = td.rect(0, 0, width, kTitleBarHeight);
    l.titleLbl = td.rect(80, 1, width - 160, kTitleBarHeight - 2);

    const double rowX = kSideMargin + kCaptionWidth;
    l.typeTitleField = td.rect(kSideMargin, top + 22, kCaptionWidth, kRowHeight);
    l.typePopView = td.rect(rowX, top + 22, right - rowX, kRowHeight);

    const double nameTop = top + model.nameViewTopConst();
    l.nameTitleLabel = td.rect(kSideMargin, nameTop, kCaptionWidth, kRowHeight);
    l.nameFieldBGView = td.rect(rowX, nameTop, right - rowX, kRowHeight);

    auto boxTitle = [&](double boxTop, double titleWidth) {
        return td.rect(kSideMargin + 16, boxTop - kBoxTitleHeight / 2, titleWidth + 12, kBoxTitleHeight);
    };

    const double qualityTop = nameTop + kRowHeight + 16;
    const double qualityHeight = 62;
    l.qualitylineView = td.rect(kSideMargin, qualityTop, boxWidth, qualityHeight);
    l.qualityTitleLabel = boxTitle(qualityTop, titleWidths[0]);
    for (int i = 0; i < 3; ++i) {
        const double centre = kSideMargin + boxWidth * (i + 0.5) / 3;
        const double rowTop = qualityTop + (qualityHeight - 20) / 2 + 3;
        l.qualityButtons[i] = td.rect(centre - 50, rowTop, 20, 20);
        l.qualityCaptions[i] = td.rect(centre - 26, rowTop, 80, 20);
    }

    // The video box reaches down to the model's bottom constant; the audio box fills the area below it.
    const double boxTop = qualityTop + qualityHeight + 24;
    const double videoBottom = top + content - model.videoBGBottomConst() - kBoxInset;
    auto column = [&](QRectF frame, PresetEditorPop pop, int row, double x, double w, double captionW) {
        const double frameTop = height - (frame.y() + frame.height()); // from the window's top
        const double rowTop = frameTop + kFirstRowOffset + row * kRowStep;
        l.fields.push_back({pop, td.rect(x, rowTop, captionW, kRowHeight),
                            td.rect(x + captionW, rowTop, w - captionW, kRowHeight)});
    };
    const double innerX = kSideMargin + kInnerMargin;
    const double innerW = boxWidth - 2 * kInnerMargin;
    using Pop = PresetEditorPop;
    if (model.kind() == PresetEditorKind::Audio) {
        // No video box: the audio settings take its place, one per row.
        l.audiolineView = td.rect(kSideMargin, boxTop, boxWidth, videoBottom - boxTop);
        l.audioTitleLabel = boxTitle(boxTop, titleWidths[2]);
        int row = 0;
        for (Pop pop : {Pop::AudioEncoder, Pop::Channels, Pop::SampleRate, Pop::AudioBitRate})
            column(l.audiolineView, pop, row++, innerX, innerW, kCaptionWidth);
    } else {
        l.videolineView = td.rect(kSideMargin, boxTop, boxWidth, videoBottom - boxTop);
        l.videoTitleLabel = boxTitle(boxTop, titleWidths[1]);
        int row = 0;
        for (Pop pop : {Pop::VideoEncoder, Pop::Size, Pop::FrameRate, Pop::VideoBitRate})
            column(l.videolineView, pop, row++, innerX, innerW, kCaptionWidth);
        const double audioTop = top + content - model.videoBGBottomConst() + kBoxInset;
        const double audioBottom = top + content - kBottomBarHeight - kBoxInset;
        l.audiolineView = td.rect(kSideMargin, audioTop, boxWidth, audioBottom - audioTop);
        l.audioTitleLabel = boxTitle(audioTop, titleWidths[2]);
        const double half = (innerW - kInnerMargin) / 2;
        const double secondX = innerX + half + kInnerMargin;
        column(l.audiolineView, Pop::AudioEncoder, 0, innerX, half, 90);
        column(l.audiolineView, Pop::Channels, 0, secondX, half, 100);
        column(l.audiolineView, Pop::SampleRate, 1, innerX, half, 90);
        column(l.audiolineView, Pop::AudioBitRate, 1, secondX, half, 100);
    }

    const double barTop = top + content - kBottomBarHeight;
    l.seplineView = td.rect(0, barTop, width, 1);
    const double buttonTop = barTop + (kBottomBarHeight - kButtonHeight) / 2 + 0.5;
    l.createView = td.rect(right - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    l.cancelCreateView = td.rect(right - 2 * kButtonWidth - 12, buttonTop, kButtonWidth, kButtonHeight);
    return l;
}
