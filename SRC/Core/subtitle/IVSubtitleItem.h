#pragma once

#include <QString>

// One timed cue of a subtitle or lyric document. Times are seconds from the start of the media. Cues are held
// by std::shared_ptr in their document's list; they have no locks and are used from one thread at a time.
class IVSubtitleItem {
public:
    virtual ~IVSubtitleItem() = default;

    QString track;     // free for the caller; readers leave it empty and conversions do not copy it
    quint64 layer = 0; // drawing layer (ASS "Layer"; 0 from the other readers)
    double start = 0;  // first moment shown
    double end = 0;    // last moment shown
    QString text;      // first line
    QString subText;   // second line; empty when the cue has one line
};
