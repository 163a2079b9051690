#pragma once

#include <QColor>
#include <QString>

class VideoParams;

// What the settings pop-over's rows show, without widgets: the labels and kind image of a preset row, the
// labels of a recent row, and every row's background by state. Stateless; main thread (the string table).
class ConfigRowModel {
public:
    struct PresetTexts {
        QString typeText;   // the name, translated when the string table knows it
        QString sizeText;   // video: "size,bit ratekbps"; audio: "bit ratekbps"
        QString encodeText; // video: ",format,channels"; audio: "format,channels"
        QString image;      // "convert_ic_video" or "convert_ic_format_audio"
        bool isVideo = true;
    };
    struct RecentTexts {
        QString name;
        QString quality;
        QString kbps;
        QString stereo;
    };

    // A preset is a video preset when the catalogue lists its format, else when it has video.
    static PresetTexts presetTexts(VideoParams& preset);
    static RecentTexts recentTexts(const VideoParams& record);

    // Backgrounds: a selected row keeps its colour under the pointer. A recent row is clear at rest.
    static QColor groupRowColor(bool selected, bool hovered);
    static QColor presetRowColor(bool selected, bool hovered);
    static QColor recentRowColor(bool hovered);
};
