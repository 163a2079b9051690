#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class VideoParams;

// Keys of the conversion queue's data file.
inline constexpr char kConvertDataGoableOutputParamsKey[] = "kConvertDataGoableOutputParamsKey";
inline constexpr char kConvertDataAudioGoableOutputParamsKey[] = "kConvertDataAudioGoableOutputParamsKey";
// User-defaults key marking that this version's first-run reset of the global settings was done.
inline constexpr char kConvertDataVersionKey[] = "Version1.1.2";

// The conversion queue's store of the two global output settings (video, whose filePath is the output folder,
// and audio) in "Quellix Converter Converter.data" of the product folder, the first-run reset to the preset
// store's defaults, the start-up purge of the project store and the naming of new tasks' output files.
// One shared instance (defaultManager); tests may make their own. Main thread only.
class ConvertDataManager {
public:
    static ConvertDataManager& defaultManager();

    // Runs loadData.
    ConvertDataManager();

    // The data file's path; creates its folder.
    static QString convertDataPath();
    // Reads the global settings (or resets them to the "MP4" and "MP3" defaults on this version's first run,
    // or when the file or an entry is missing; a damaged file is kept aside as ".bad"), gives the video setting
    // the default output folder when it has none, and empties the project store's folder.
    void loadData();
    // Writes the two global settings atomically; false when the write failed (the old file is kept).
    bool saveData();

    // A new output base name "<name>-custom-<n>" that no task in `taskFileNames` and no file of the global
    // output folder (compared without its extension) holds. The name is first made safe as a single file
    // name: no folder separators, control characters or NUL, no leading "-" or ".", at most 200 bytes.
    QString validTaskFileNameFromOriginalName(const QString& name, const QStringList& taskFileNames) const;
    // The name as a safe single file name (see above); "Untitled" when nothing is left.
    static QString safeFileBaseName(const QString& name);

    std::shared_ptr<VideoParams> goableOutputParams;
    std::shared_ptr<VideoParams> goableAudioOutputParams;
};
