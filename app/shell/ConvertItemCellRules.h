#pragma once

#include <optional>

#include <QColor>
#include <QList>
#include <QString>

class ConvertTask;

// The conversion row's rules without a window: its texts, the look of its state area per task state, the
// output file's path and size, and which context-menu actions it handles. Plain functions; main thread (they
// read the task and the file system).
namespace ConvertItemCellRules {

// Colours of the row.
QColor rowColor(qint64 rowIndex); // "#29272E" even, "#201F24" odd
inline QColor hoverColor() { return QColor(0x36, 0x34, 0x3d); }
inline QColor thumbnailBackground() { return QColor(0x12, 0x12, 0x15); }
inline QColor positionMarkColor() { return QColor(0xE7, 0x3B, 0x5A); }
inline QColor formatBoxColor() { return QColor(62, 61, 67); }
inline QColor progressTrackColor() { return QColor(93, 93, 103); }
inline QColor accentColor() { return QColor(0x0D, 0xD4, 0xC3); }
inline QColor failureColor() { return QColor(0xFF, 0x4A, 0x61); }
QColor white(double alpha);

// The whole reason the task's latest run failed (its export's error); empty unless the task failed.
QString failureReason(const ConvertTask& task);
// The reason's first line without the spaces around it: what the row and the banner show.
QString shortReason(const QString& reason);

// The parts of the state area that a state may show.
enum class Part { ConvertBG, EditFormat, AudioPop, ConvertStatusBtn, ConvertStatusLabel, ConvertTimeLabel,
                  ProgressField, ProgressView };

// The state area of one task state.
struct StateLook {
    QList<Part> shown;
    QString title; // the main button's (English) title; empty when it is hidden
    QColor titleColor;
    double borderWidth = 0;
    QColor borderColor;
    QColor background = Qt::transparent;
    QString statusImage; // "" for none
    QString statusText;
    QColor statusColor;
    double conBGHeight = 36;
    double convertStatusCenterY = -25;
    double convertBGCenterY = 0;
    std::optional<double> proWidth; // set to this when given
};
StateLook stateLook(qint32 status);

// m = bytes / 1048576: "%.2f G" of m / 1024 above 1024, else "%.2f M".
QString fileSizeStringWithFileSize(double bytes);
// "%.0fx%.0f".
QString sizeText(double width, double height);
// "%.0f%%" of 100 x p.
QString progressText(double p);

// The output file: "<folder>/<fileName>.<ext>" while the output setting's path is a folder, else that path.
QString outputFilePath(const ConvertTask& task);
// The output size in bytes: the file's size when it exists (read as a 32-bit float, as stored), else the
// catalogue's estimate over the whole seconds of `duration`.
quint64 outputFileSize(const ConvertTask& task, double duration);
// The quick estimate of a changed output setting, in megabytes: (video + audio kbit/s) / 8 x seconds / 1024.
double quickEstimateMegabytes(const ConvertTask& task);
// Whether the source is one of the catalogue's audio formats (by its path's extension, or its format name).
bool isAudioSourcePath(const QString& path);
bool isAudioFormatName(const QString& formatType);
bool isVideoFormat(const QString& formatType);

// The context menu's actions, in menu order, and whether the row handles one now.
enum class MenuAction { ConvertNow, Play, OpenFileLocation, RemoveCurrentTask, ClearAll };
struct MenuContext {
    qint32 status = 0;
    bool disableMouseAction = false;
    qsizetype taskCount = 0;
    bool iscombining = false;
};
bool handlesMenuAction(MenuAction action, const MenuContext& context);
QString menuTitle(MenuAction action);

} // namespace ConvertItemCellRules
