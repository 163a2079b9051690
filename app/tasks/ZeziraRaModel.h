#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "foundation/QVError.h"

class VideoParamsManager;

// The application's shared defaults and texts: the output and import folders, output extensions, unique
// preset names and file paths, length / time / remaining-time texts, file sizes, media durations and folder
// listings, plus drawing and text style defaults. One shared instance (shareModel) for the process; making it
// creates the default output folder. Main thread only.
class ZeziraRaModel {
public:
    static ZeziraRaModel& shareModel();
    ZeziraRaModel();

    static QString curDateString();
    // "mp3", "wma", ... in the catalogue's audio format order; built once per process.
    static const QStringList& supportAudioExtensions();
    // Whether the lower-cased text is one of the catalogue's audio file extensions.
    static bool isOnlySupportAudio(const QString& extension);
    // The output file extension of a format name; for no name, the global output setting's format name.
    QString outFileType(const std::optional<QString>& formatType) const;

    // "--:--:--" / "00:00:00" below 0.0001 s, else "MM:SS", or "HH:MM:SS" from an hour on.
    static QString videoDurationStringWithValue(double seconds);
    static QString videoLengthPlaceholdStringWithDuration(double seconds);
    // "HH:MM:SS:mmm" (milliseconds truncated) or "HH:MM:SS".
    static QString completeTimeFormat(bool withMilliseconds, double seconds);
    static bool timeFormatJudge(const QString& text);
    // Seconds of a "HH:MM:SS:mmm" text; 0 for any other text.
    static double standardTimeStringToFloat(const QString& text);
    // "... sec(s) left"; empty for times below 0.0001 s, unknown (FLT_MAX), NaN or infinite.
    static QString returnTimeInfoWithSecond(double seconds);

    // "F-custom-k" with the first k no preset of format F in `store` is named.
    static QString validParamsTitleWithFileType(const QString& formatType, const VideoParamsManager& store);
    QString validParamsTitleWithFileType(const QString& formatType) const;
    // The path itself when nothing is there, else "<base>-<k>.<ext>" beside it with the first free k.
    static QString returnValidFilePath(const QString& path);

    // Megabytes (bytes / 1048576); 0 when nothing is at the path.
    static double fileSizeWithPath(const QString& path);
    // Whole seconds (truncated) of a media file; 0 when it cannot be read or gives no duration.
    static qint64 returnVideoDurationWithPath(const QString& path);

    using ListCallback = std::function<void(const std::optional<QStringList>& files, const std::optional<QVError>& error)>;
    // Lists a folder (hidden entries included): flat, one callback; or with its sub-folders, one callback per
    // folder listed (sub-folders first), the last carrying the whole list. Links to folders are not followed.
    void listFilesWithPath(const QString& folder, bool needSubDirectory, const ListCallback& callback);
    void listFilesWithPath(const QString& folder, const ListCallback& callback);

    // The global output setting's format name, for outFileType of no name; set by the conversion queue.
    std::function<QString()> goableFormatTypeProvider;

    quint64 shapeStyle = 0;
    double shapeLineWidth = 4.0;
    double shapeLineOpacity = 1.0;
    QColor shapeColor;
    QString textFontStyle = QStringLiteral("Regular");
    qint32 textFontSize = 40;
    QString textFoneName = QStringLiteral("Helvetica");
    QColor textStringColor;
    QColor textFieldColor = QColor(Qt::transparent);
    QColor textBorderColor = QColor(Qt::transparent);
    double textBorderWidth = 2.0;
    double textOpacity = 1.0;
    QColor brushColor;
    bool isDrawAreaSelected = false;
    std::optional<QString> defaultExportPath;
    QString defaultConvertPath;
    QString importConvertFilePath;
    QString importMusicFilePath;
    std::optional<QVariantMap> tempDict;
    bool isTextEditing = false;
    double projectScale = 0;
    std::optional<QVariantList> musicListArr;
    QVariantList addMusicArr;
    std::optional<QStringList> filesArr;

    // "Quellix Converter" in the Movies folder.
    static QString productFolder();
};
