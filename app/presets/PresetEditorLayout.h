#pragma once

#include <vector>

#include <QRectF>

#include "presets/PresetEditorModel.h"

// Where the parts of a preset editor window go, in points, in the window's y-up coordinates (origin at the
// bottom left). A fixed form: the title strip on top, the format row (create mode), the name row at the
// model's name-row top below the strip, the quality box, the video box down to the model's bottom constant
// and the audio box below it, and the bottom bar with its separator, Cancel and the confirm control.
// Plain values; any thread.
struct PresetEditorLayout {
    // One drop-down with its caption.
    struct Field {
        PresetEditorPop pop;
        QRectF caption;
        QRectF popView;
    };

    static constexpr double kTitleBarHeight = 28;
    static constexpr double kBottomBarHeight = 43;

    QRectF titleBar;
    QRectF titleLbl;
    QRectF typeTitleField;
    QRectF typePopView;
    QRectF nameTitleLabel;
    QRectF nameFieldBGView;
    QRectF qualitylineView;
    QRectF qualityTitleLabel;
    QRectF qualityButtons[3]; // High, Medium, Low
    QRectF qualityCaptions[3];
    QRectF videolineView;
    QRectF videoTitleLabel;
    QRectF audiolineView;
    QRectF audioTitleLabel;
    std::vector<Field> fields;
    QRectF seplineView;
    QRectF cancelCreateView;
    QRectF createView;

    // `boxTitleWidths`: the measured widths of the "Quality", "Video" and "Audio" titles (sized to fit).
    static PresetEditorLayout compute(const PresetEditorModel& model, double width, double height,
                                      const double (&boxTitleWidths)[3]);
};
