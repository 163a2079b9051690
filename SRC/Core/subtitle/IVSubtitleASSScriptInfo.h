#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringView>

#include "subtitle/IVSubtitleTextDetail.h"

// The "[Script Info]" section of an ASS document. A plain record, shared by its document; same thread rules.
class IVSubtitleASSScriptInfo {
public:
    QString title = QStringLiteral("DOrUr");          // "Title: "
    QString originalScript = QStringLiteral("DOrUr"); // "Original Script: "
    qint64 synchPoint = 0;                            // "Synch Point: "
    std::optional<QString> scriptType = QStringLiteral("v4.00+"); // "ScriptType: "; absent writes "v4.00+"
    double timer = 0;                                 // "Timer: "; the writers keep the last cue's end here

    // Reads the keys from lines (CR LF separated, unless `ends` says otherwise) that begin with them; other
    // lines are ignored and a missing key keeps its default.
    static std::shared_ptr<IVSubtitleASSScriptInfo> scriptInfoWithString(
        QStringView section, subtitle_detail::LineEnds ends = subtitle_detail::LineEnds::CRLF);
    // The section text, ended by an empty line.
    QString description() const;
};
