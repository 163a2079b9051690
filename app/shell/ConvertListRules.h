#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The conversion list's and the Convert tab's decisions as plain functions: which dragged files are taken,
// where a dragged row lands, when the list's menu items and the bar's controls are enabled.
namespace ConvertListRules {

// The extensions a drop may carry, compared exactly as written: the catalogue's video format names and
// video extensions, audio format names and audio extensions.
struct Catalogue {
    QStringList videoFormat, videoExtensions, audioFormat, audioExtensions;
    static Catalogue fromConvertManager();
    bool supports(const QString& extension) const;
};

// The extension of a dragged URL: of its path, or of the whole text when it has no path.
QString extensionOfUrl(const QUrl& url);

enum class HoverAnswer { None, Copy };
struct Hover {
    HoverAnswer answer = HoverAnswer::None;
    // Whether the drop highlight is to be shown, hidden, or left as it is (no object decided).
    enum class Highlight { Show, Hide, Keep } highlight = Highlight::Keep;
};
// The hover rule over the dragged URLs in drag order: the first supported extension decides (an M4V or VOB
// is refused); without one, local files are taken (the import says why it refuses them).
Hover hoverForUrls(const QList<QUrl>& urls, bool hasUrlType, bool openImport, const Catalogue& catalogue);

// The dropped files to add: the local file URLs in drag order, each once, their path bytes kept (the import
// refuses, with a reason, what it cannot convert).
QList<QUrl> acceptedDropUrls(const QList<QUrl>& urls);

// Where a row dragged from `dragRow` and dropped at proposed row `row` goes; -1 when it stays.
qsizetype reorderTarget(qsizetype dragRow, qsizetype row);

// The context menu's "Clear All" and "Add Files" over the queue's statuses.
bool clearAllEnabled(const QList<qint32>& statuses);
bool addFilesEnabled(const QList<qint32>& statuses);

// The first existing folder on the way up from `path`; the home folder when none is left.
QString nearestExistingFolder(const QString& path);

// The merge switch and Convert All after a change of the list (the tab's updateListData).
struct ListDataState {
    bool isCombine = false;
    bool switchEnabled = false;
    bool convertEnabled = false;
    double convertAlpha = 0.5;
    double labelAlpha = 0.6;
};
// `taskCount` tasks, the switch on or off, whether some task is ready (status 0).
ListDataState listDataState(qsizetype taskCount, bool switchOn, bool hasReadyTask);

// Convert All's own enabling while its title is refreshed: some task that can convert and is not finished.
bool convertAllEnabled(const QList<qint32>& statuses, const QList<bool>& canConvert);

// The apply prompt's informative text for a queue of `taskCount` tasks.
QString applyPromptText(qsizetype taskCount);

} // namespace ConvertListRules
