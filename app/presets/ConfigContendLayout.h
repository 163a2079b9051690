#pragma once

#include <array>

#include <QRectF>

// Where the parts of the settings pop-over, its pages and its rows go, in points, each in its container's
// y-up coordinates (origin at the bottom left). Plain values; any thread.
struct ConfigContendLayout {
    static constexpr int kTitleCount = 5;
    static constexpr double kStripHeight = 44;
    static constexpr double kMarkWidth = 28;
    static constexpr double kMarkHeight = 3;
    static constexpr double kGroupColumnWidth = 180;
    static constexpr double kCreateHeight = 48;

    // The overlay: the panel, centred, at most 720 x 480 and 20 points from the overlay's edges.
    struct Overlay {
        QRectF editInfoView;
    };
    // The panel: the title strip on top with its titles and line, the list area below it.
    struct Panel {
        QRectF typeInfoView;
        std::array<QRectF, kTitleCount> titles; // in the strip
        QRectF typeSeplineView;                 // in the strip
        QRectF markView;                        // in the strip, under the first title
        QRectF listContendView;
    };
    // A Video, Audio or Device page: the group list over the Create control, the preset list beside them.
    struct Page {
        QRectF typeTableView;
        QRectF createBGView;
        QRectF createLbl; // in createBGView
        QRectF configTableView;
    };
    struct PresetRow {
        QRectF typeBtn;
        QRectF typeField;
        QRectF sizeField;
        QRectF encodeField;
        QRectF editBtn;
        QRectF closeBtn;
    };
    struct RecentRow {
        QRectF nameField;
        QRectF qualityField;
        QRectF kbpsField;
        QRectF StereoField;
        QRectF removeBtn;
    };

    static Overlay overlay(double width, double height);
    static Panel panel(double width, double height);
    // The mark's x for a title: centred under it.
    static double markX(const QRectF& titleInStrip, double markWidth);
    static Page page(double width, double height);
    static QRectF groupRowLabel(double width, double height);
    // `sizeWidth`: the measured width of the size text; `gap`: from it to the format text.
    static PresetRow presetRow(double width, double height, double sizeWidth, double gap);
    static RecentRow recentRow(double width, double height);
    // The notice of an empty Recent page, centred.
    static QRectF emptyView(double width, double height);
};
