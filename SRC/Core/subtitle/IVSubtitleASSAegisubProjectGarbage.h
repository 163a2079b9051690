#pragma once

#include <memory>

#include <QString>
#include <QStringView>

#include "subtitle/IVSubtitleTextDetail.h"

// The editor state section "[Aegisub Project Garbage]" of an ASS document. A plain record, shared by its
// document; same thread rules.
class IVSubtitleASSAegisubProjectGarbage {
public:
    qint64 scrollPosition = 0; // "Scroll Position: "
    qint64 activeLine = 0;     // "Active Line: "

    // Reads the two keys from lines (CR LF separated, unless `ends` says otherwise) that begin with them.
    static std::shared_ptr<IVSubtitleASSAegisubProjectGarbage> apgWithString(
        QStringView section, subtitle_detail::LineEnds ends = subtitle_detail::LineEnds::CRLF);
    QString description() const;
};
