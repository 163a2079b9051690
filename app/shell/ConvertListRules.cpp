/*
 * Decides what the conversion list accepts and enables, from plain values passed in and without
 * keeping state. During a drag, hoverForUrls takes each URL's extension and checks it against the
 * catalogue; at the drop, acceptedDropUrls filters by local file and duplicate alone. The
 * remaining functions turn task counts and statuses into row targets, enabled flags, opacities and
 * prompt text.
 */
#include "shell/ConvertListRules.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "export/QVConvertManager.h"
#include "tasks/ConvertTask.h"

namespace ConvertListRules {

Catalogue Catalogue::fromConvertManager()
{
    auto& m = QVConvertManager::deafultManager();
    return {m.videoFormat(), m.supportVideoExtensions(), m.audioFormat(), m.supportAudioExtensions()};
}

bool Catalogue::supports(const QString& extension) const
{
    // A name without an extension is refused before the lists are searched; the searches are
    // case-sensitive.
    if (extension.isEmpty()) return false;
    return videoFormat.contains(extension) || videoExtensions.contains(extension) ||
           audioFormat.contains(extension) || audioExtensions.contains(extension);
}

QString extensionOfUrl(const QUrl& url)
{
    const QString path = url.path();
    const QString text = path.isEmpty() ? url.toString() : path;
    // Only the last path component is searched, so a dot in a folder name is not taken: "/a.b/c"
    // gives an empty result, "/a/b.tar.gz" gives "gz".
    const QString name = text.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

Hover hoverForUrls(const QList<QUrl>& urls, bool hasUrlType, bool openImport, const Catalogue& catalogue)
{
    if (!openImport) return {};
    bool localFile = false;
    for (const QUrl& url : urls) {
        if (url.isEmpty()) continue;
        // Without the URL type the first non-empty URL ends the search with a refusal, whatever
        // its extension.
        if (!hasUrlType) return {HoverAnswer::None, Hover::Highlight::Hide};
        localFile = localFile || url.isLocalFile();
        const QString ext = extensionOfUrl(url);
        // An unsupported URL does not decide; the search goes on, and localFile remembers it for
        // the fallback below.
        if (!catalogue.supports(ext)) continue;
        const QString lower = ext.toLower();
        if (lower.contains(QLatin1String("m4v")) || lower.contains(QLatin1String("vob")))
            return {HoverAnswer::None, Hover::Highlight::Hide};
        return {HoverAnswer::Copy, Hover::Highlight::Show};
    }
    // Local files of no supported type are taken too: the import says why it refuses each.
    if (localFile) return {HoverAnswer::Copy, Hover::Highlight::Show};
    return {};
}

QList<QUrl> acceptedDropUrls(const QList<QUrl>& urls)
{
    QList<QUrl> kept;
    QSet<QString> seen;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        // The encoded form is pure ASCII, so the Latin-1 conversion loses nothing.
        const QString key = QString::fromLatin1(url.toEncoded());
        if (seen.contains(key)) continue;
        seen.insert(key);
        kept.append(url);
    }
    return kept;
}

qsizetype reorderTarget(qsizetype dragRow, qsizetype row)
{
    // Taking the dragged row out moves later rows up by one: row 1 dropped at 4 lands at 3, while
    // dropped at 1 or 2 it stays and gives -1.
    if (dragRow < row) --row;
    if (row < 0) row = 0;
    return row == dragRow ? -1 : row;
}

bool clearAllEnabled(const QList<qint32>& statuses)
{
    if (statuses.size() > 1) return true;
    return statuses.size() == 1 && statuses.first() != ConvertTask::kConverting;
}

bool addFilesEnabled(const QList<qint32>& statuses)
{
    return !statuses.contains(ConvertTask::kConverting);
}

QString nearestExistingFolder(const QString& path)
{
    QString p = QDir::cleanPath(path);
    // Climbs one component per pass: "/a/b", "/a", "/", then empty, which ends the loop. A
    // relative path ends at its first component.
    while (!p.isEmpty() && p != QLatin1String(".")) {
        if (QFileInfo::exists(p)) return p;
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) break;
        p = slash == 0 ? (p == QLatin1String("/") ? QString() : QStringLiteral("/")) : p.left(slash);
    }
    return QDir::homePath();
}

ListDataState listDataState(qsizetype taskCount, bool switchOn, bool hasReadyTask)
{
    ListDataState s;
    const auto readyRule = [&] {
        s.convertEnabled = hasReadyTask;
        s.convertAlpha = hasReadyTask ? 1.0 : 0.5;
        s.labelAlpha = hasReadyTask ? 1.0 : 0.6;
    };
    if (taskCount > 1) {
        s.isCombine = switchOn;
        s.switchEnabled = true;
        if (s.isCombine) {
            s.convertEnabled = true;
            s.convertAlpha = 1.0;
            s.labelAlpha = 1.0;
        } else {
            readyRule();
        }
        return s;
    }
    s.isCombine = false;
    // With at most one task nothing is combined, yet a switch that is on stays enabled and enables
    // Convert All without a ready task.
    if (switchOn) {
        s.switchEnabled = true;
        s.convertEnabled = true;
        s.convertAlpha = 1.0;
        s.labelAlpha = 1.0;
    } else {
        s.switchEnabled = false;
        readyRule();
    }
    return s;
}

bool convertAllEnabled(const QList<qint32>& statuses, const QList<bool>& canConvert)
{
    // Stops at the shorter list, so a status without a matching flag is ignored.
    for (qsizetype i = 0; i < statuses.size() && i < canConvert.size(); ++i)
        if (canConvert[i] && statuses[i] != ConvertTask::kFinished) return true;
    return false;
}

QString applyPromptText(qsizetype taskCount)
{
    return taskCount == 1 ? QStringLiteral("Do you want to apply the change to current converting tasks?")
                          : QStringLiteral("Do you want to apply the change to all converting tasks?");
}

} // namespace ConvertListRules
