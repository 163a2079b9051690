#pragma once

#include <memory>

#include <QString>

// The editor state section "[Aegisub Project Garbage]" of an ASS document. A plain record, shared by its
// document; same thread rules.
class IVSubtitleASSAegisubProjectGarbage {
public:
    qint64 scrollPosition = 0; // "Scroll Position: "
    qint64 activeLine = 0;     // "Active Line: "

    static std::shared_ptr<IVSubtitleASSAegisubProjectGarbage> apgWithString(const QString& section);
    QString description() const;
};
