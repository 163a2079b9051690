#pragma once

#include <utility>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "presets/VideoTypeInfo.h"

class DispatchQueue;
class VideoParams;

// Top-level keys of "videoParams.plist".
inline constexpr char kFormatParamsKey[] = "formatParamsKey";
inline constexpr char kAudioParamsKey[] = "audioParamsKey";
inline constexpr char kDeviceParamsKey[] = "deviceParamsKey";
inline constexpr char kRecentParamsKey[] = "recentParamsKey";
// User-defaults key holding "YES" once the first-run presets were written.
inline constexpr char kNewVideoParamsSaveKey[] = "NewVideoParamsSaveKey";

// The preset store: every named setting a conversion can target, grouped per video format, per device group and
// per audio format, plus the recently used settings, all in the product folder's "paramsInfo/videoParams.plist".
// One shared instance (defaultManager) lives for the process; tests may make their own, each of which reads
// and writes the same file. Every edit saves the whole file atomically on the store's own serial writer
// queue; a record put in the recent list (one per finished conversion) does not wait for the write (the
// store's destruction does). Main thread only, except the recent list, whose edits take recentRecordLock.
class VideoParamsManager {
public:
    using ParamsList = VideoTypeInfo::ParamsList;
    using GroupList = std::vector<std::shared_ptr<VideoTypeInfo>>;

    static VideoParamsManager& defaultManager();

    // Reads the preset file, or writes the first-run presets when there is none. A readable file is kept
    // even without the user-defaults mark (which is set again). A damaged file (unreadable, or lists of the
    // wrong types) is set aside as "videoParams.plist.bad" (or ".bad-<n>" beside an earlier one), reported
    // once, and the first-run presets take its place.
    VideoParamsManager();
    ~VideoParamsManager();
    VideoParamsManager(const VideoParamsManager&) = delete;
    VideoParamsManager& operator=(const VideoParamsManager&) = delete;

    // The preset file's path; creates its folder and removes a stale plain file "param" left in the default
    // output folder by older versions.
    static QString videoParamsSavePath();

    // Replaces the four lists by the preset file's; false (lists untouched) when it is missing or damaged.
    bool readData();
    // Where the start set a damaged preset file aside; empty when it found none.
    QString damagedFilePath() const { return damagedFilePath_; }
    // damagedFilePath() the first time it is asked, so that the damage is told once; empty after.
    QString takeDamagedFileReport() { return std::exchange(damageReport_, QString()); }
    // Writes the four lists now, after any write still pending; false when the write failed (the old file is
    // then kept as it was).
    bool saveData();
    // Why the last saveData failed (a full disk, a folder that cannot be written); empty after a success.
    QString lastSaveError() const { return lastSaveError_; }
    // Writes the four lists on the writer queue: what they hold now is taken at once, the write comes later.
    // Writes still waiting are replaced by this one (the last state wins).
    void saveDataLater();
    // Waits until every write asked for so far is done.
    void waitForSaves();
    // The serial queue the file is written on.
    const std::shared_ptr<DispatchQueue>& writerQueue() const { return writer_; }

    // A new setting ID, at least 20210000, never one in use.
    int validParamsID();

    // Appends to the first format group of the setting's format that does not hold this very object, and saves;
    // nothing (no save) when there is none.
    void addVideoParams(const std::shared_ptr<VideoParams>& params);
    // As addVideoParams, inserting at `index`; an index outside 0..count leaves the group as it is.
    void addVideoParams(const std::shared_ptr<VideoParams>& params, qint64 index);
    // Removes this very object from every format group, then saves.
    void removeVideoParams(const std::shared_ptr<VideoParams>& params);
    void addAudioParams(const std::shared_ptr<VideoParams>& params);
    void removeAudioParams(const std::shared_ptr<VideoParams>& params);
    // Appends to the first device group named `groupName` that does not hold this very object, and saves;
    // false (no save) when there is none.
    bool addDeviceParams(const std::shared_ptr<VideoParams>& params, const QString& groupName);
    // Puts `newParams` in the place of `oldParams` (by identity) in the format groups, then saves.
    void replaceVideoParams(const std::shared_ptr<VideoParams>& oldParams,
                            const std::shared_ptr<VideoParams>& newParams);

    // The recent list keeps this many records, the most recent first; older ones are dropped when it is
    // written.
    static constexpr size_t kMaxRecentRecords = 50;
    // Puts the object itself first in the recent list, replacing the record with its ID, then saves later.
    void saveRecentRecord(const std::shared_ptr<VideoParams>& params);
    // Removes this very object from the recent list, then saves.
    void removeRecentRecord(const std::shared_ptr<VideoParams>& params);

    // The presets (shared objects) of the first group of that name; empty when no group has it.
    ParamsList videoParamsWithParamsType(const QString& formatType) const;
    ParamsList audioParamsWithDeviceType(const QString& formatType) const;
    // The presets of every device group of that name, in order.
    ParamsList deviceParamsWithDeviceType(const QString& groupName) const;
    bool didVideoTypeExitWithVideoFormatType(const QString& formatType) const;
    // The distinct device group names, each at its first place.
    QStringList deviceTypeNames() const;

    // Whether some task's output setting is not the same setting as the global one (NO for no tasks).
    static bool exitDifferentParamsCompareToDefaultParams(const VideoParams& global,
                                                          const ParamsList& taskOutputParams);
    // Whether the given output settings are not all the same setting (NO for none).
    static bool hasDifferentParamsInAllTasks(const ParamsList& taskOutputParams);
    // Whether some video format preset is the same setting.
    bool exitSameParamsWithParams(const VideoParams& params) const;

    // First-run presets: defaults of one format, and the loaders that fill the groups (they do not save).
    std::shared_ptr<VideoParams> defaultVideoParamsWithFormatType(const QString& formatType);
    std::shared_ptr<VideoParams> defaultAudioParamsWithFormatType(const QString& formatType);
    void loadDefaultVideoInfo();
    void loadDefaultAudioInfo();
    // Reads the resources' "DeviceParamsConfig.plist".
    void loadDefaultDeviceInfo();
    // Reads a device list file at `path`; false when it cannot be read (no groups added).
    bool loadDefaultDeviceInfoFromFile(const QString& path);

    GroupList& formatTypes() { return formatTypes_; }
    GroupList& deviceTypes() { return deviceTypes_; }
    GroupList& audioTypes() { return audioTypes_; }
    void setFormatTypes(GroupList groups) { formatTypes_ = std::move(groups); }
    void setDeviceTypes(GroupList groups) { deviceTypes_ = std::move(groups); }
    void setAudioTypes(GroupList groups) { audioTypes_ = std::move(groups); }
    // A snapshot of the recent list (the same objects), most recent first.
    ParamsList recentRecords() const;
    void setRecentRecords(ParamsList records);
    const QStringList& paramsIDArr() const { return paramsIDArr_; }
    void setParamsIDArr(QStringList ids) { paramsIDArr_ = std::move(ids); }

    static constexpr int kFirstParamsID = 20210000;

private:
    void loadFirstRunPresets();
    // The file's dictionary of the four lists as they are now (the recent list cut to kMaxRecentRecords).
    QVariantMap fileSnapshot();
    void recordID(quint64 id);
    void addToGroups(GroupList& groups, const std::shared_ptr<VideoParams>& params, qint64 index);
    void removeFromGroups(GroupList& groups, const std::shared_ptr<VideoParams>& params);

    QString damagedFilePath_;
    QString damageReport_;
    QString lastSaveError_;
    GroupList formatTypes_;
    GroupList deviceTypes_;
    GroupList audioTypes_;
    QStringList paramsIDArr_;

    // recentRecordLock guards recentRecords_.
    mutable std::mutex recentRecordLock_;
    ParamsList recentRecords_;

    std::shared_ptr<DispatchQueue> writer_;
    // saveLock guards pendingFile_: the snapshot the next queued write takes (none: no write is queued).
    std::mutex saveLock_;
    std::optional<QVariantMap> pendingFile_;
};
