#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "tasks/VideoAndAudioParams.h"

// The setting of one kind of export in the editor's record of export choices (EditorExport): a quality-indexed
// preset with the kind of export it belongs to, the device name (a key of the device size table), the chosen
// size name ("720P") and the chosen aspect name of a sharing platform ("16:9"). The four fields are not part of
// the dictionary form; reading one from a dictionary does only what the base record does. Held in
// std::shared_ptr by its record; the thread that owns the project.
class EditorExportParams : public VideoAndAudioParams {
public:
    static std::shared_ptr<EditorExportParams> create() { return std::make_shared<EditorExportParams>(); }
    static std::shared_ptr<EditorExportParams> createWithInfo(const QVariantMap& info);

    std::optional<QString> exportType;
    std::optional<QString> deviceNameString;
    std::optional<QString> videoSizePString;
    std::optional<QString> sharePlatScale;
};
