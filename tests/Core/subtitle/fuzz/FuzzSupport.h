#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QLoggingCategory>

#include "subtitle/IVSubtitle.h"
#include "subtitle/IVSubtitleASS.h"
#include "subtitle/IVSubtitleLyric.h"
#include "subtitle/IVSubtitleSRT.h"

// Shared by the fuzz entry points of the subtitle readers; included by exactly one file per executable (it
// defines LLVMFuzzerInitialize).
namespace SubtitleFuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Runs every writer, conversion and time query over a document read from fuzz input.
inline void exercise(IVSubtitle& doc)
{
    (void)doc.srtData();
    (void)doc.lrcData();
    (void)doc.assData();
    (void)doc.string();
    for (const auto& item : doc.items() ? *doc.items() : IVSubtitleItemList()) {
        (void)doc.itemForTime(static_cast<float>(item->start));
        (void)doc.itemForTime(static_cast<float>(item->end));
    }
    if (auto self = doc.weak_from_this().lock()) {
        (void)self->srtSubtitle()->assSubtitle()->assString();
        (void)self->lrcSubtitle()->srtString();
        (void)self->assSubtitle()->lrcSubtitle()->assString();
    }
}

} // namespace SubtitleFuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quellix.*=false"));
    return 0;
}
