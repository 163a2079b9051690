/*
 * Picks a downloader program for a link, runs it in the background to describe the video, and
 * manages the folders and names of a download. A look-up chooses the program, finds its
 * executable, reads the child's output under a time and size limit, and parses it into a
 * dictionary. The answer is delivered on the main queue unless the handle was cancelled. The
 * methods that build a path from a title pass it through cleanTitle, so they agree on the name
 * used for it.
 */
#include "download/VideoDownloadTool.h"

#include <algorithm>
#include <mutex>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>

#include "download/DownloadCookieStore.h"
#include "download/DownloaderProgram.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "system/ChildProcess.h"

Q_LOGGING_CATEGORY(lcDownloadTool, "quellix.download.tool")

namespace {

// A look-up prints one JSON description; more than this is not a description (bytes).
constexpr qsizetype kMaxLookUpOutput = 64 * 1024 * 1024;
// The tail of a look-up's error output that is kept for its reason (bytes).
constexpr qsizetype kMaxErrorOutput = 64 * 1024;
// How long a program that closed its output may take to exit before it is killed (ms).
constexpr int kExitGraceMs = 2000;

// The codes used here: 1 program not found, 2 not a web link, 3 not started, 4 no answer in time,
// 5 too much output, 6 no description in the output.
QVError downloadError(qint64 code, const QString& message)
{
    return QVError::make(QString::fromLatin1(kDownloadErrorDomain), code, message);
}

// A folder can carry the executable permission too, so isFile is tested as well. Both tests follow
// symbolic links.
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString movieAppFolder()
{
    return QDir(Paths::moviesFolder()).filePath(Paths::displayName());
}

// True when the link has to go to the first program, either by the caller's choice or because the
// other one cannot be found. The search is repeated on each call, so a program installed later is
// picked up; only the log message is limited to once per process.
bool youtubeDLForced(const QString& link, bool choseFirst)
{
    if (choseFirst) return true;
    if (VideoDownloadTool::programPath(VideoDownloadTool::Program::Annie).ok()) return false;
    static std::once_flag logged;
    std::call_once(logged, [&link] {
        Q_UNUSED(link);
        qCInfo(lcDownloadTool) << "the program" << kAnnieProgramName << "is missing; its links go to"
                               << kYoutubeDLProgramName;
    });
    return true;
}

// Walks the folder depth first and collects paths relative to the starting folder. The prefix
// grows by one name per level, so file b.mp4 in subfolder a is added as "a/b.mp4".
void collectParts(const QString& folder, const QString& relative, QStringList& out)
{
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Following links could lead out of the folder or round in a circle, so they are skipped.
        // Names with a leading dot are dropped here although the listing includes hidden entries.
        if (entry.fileName().startsWith(QLatin1Char('.')) || entry.isSymLink()) continue;
        const QString rel = relative.isEmpty() ? entry.fileName() : relative + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            collectParts(entry.filePath(), rel, out);
        } else if (entry.isFile()) {
            out.append(rel);
        }
    }
}

// Name order with runs of digits compared by their value: part2 before part10.
bool naturalLess(const QString& a, const QString& b)
{
    // The two positions move separately, because equal numbers can be written with runs of
    // different length.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit()) ++ei;
            while (ej < b.size() && b.at(ej).isDigit()) ++ej;
            // Compare the values without converting: drop leading zeros, then the longer run is larger.
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == QLatin1Char('0')) da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0')) db = db.mid(1);
            // For part2 and part10 the runs have 1 and 2 digits, so part2 comes first. Without a
            // conversion, long runs cannot overflow an integer.
            if (da.size() != db.size()) return da.size() < db.size();
            if (const int c = da.compare(db); c != 0) return c < 0;
            // The values are equal, as with 007 and 7, so each side skips its own run and the
            // comparison goes on after it.
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j)) return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // At least one name is used up here, and the one with less text left comes first.
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    // Both names are used up, so they differ at most in leading zeros. The plain comparison gives
    // part01 and part1 a fixed order instead of making them equal.
    return a < b;
}

} // namespace

VideoDownloadTool::Program VideoDownloadTool::programForLookUp(const QString& link)
{
    const bool first = link.contains(QLatin1String("youtube.com")) || link.contains(QLatin1String("youtu.be")) ||
                       link.contains(QLatin1String("youku.com"));
    return youtubeDLForced(link, first) ? Program::YoutubeDL : Program::Annie;
}

VideoDownloadTool::Program VideoDownloadTool::programForTask(const QString& link)
{
    // Tests the bare words, so a youtube address that does not end in .com matches here though not
    // in programForLookUp.
    const bool first = link.contains(QLatin1String("youtube")) || link.contains(QLatin1String("youku"));
    return youtubeDLForced(link, first) ? Program::YoutubeDL : Program::Annie;
}

QString VideoDownloadTool::programName(Program program)
{
    return QString::fromLatin1(program == Program::YoutubeDL ? kYoutubeDLProgramName : kAnnieProgramName);
}

// Searches the configured folder, then the resources' bin folder, then PATH, and takes the first
// executable. A configured folder that lacks the program does not end the search.
QVResult<QString> VideoDownloadTool::programPath(Program program)
{
    const QString name = programName(program);
    const QString configured = UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kDownloadProgramsFolderKey));
    if (!configured.isEmpty()) {
        const QString path = QDir(configured).filePath(name);
        if (isExecutableFile(path)) return path;
    }
    if (const QString bundled = Paths::resourcePath(QStringLiteral("bin/") + name); isExecutableFile(bundled))
        return bundled;
    QStringList names = {name};
    // The second name counts only in the PATH search and only after the first; the two folders
    // above need the exact name.
    if (program == Program::YoutubeDL) names << QString::fromLatin1(kYtDlpProgramName);
    for (const QString& n : names) {
        if (const QString found = QStandardPaths::findExecutable(n); !found.isEmpty()) return found;
    }
    return downloadError(1, QStringLiteral("The downloader program \"%1\" was not found (looked in %2, the "
                                           "resources' bin folder and PATH).")
                                .arg(name, configured.isEmpty() ? QStringLiteral("no configured folder") : configured));
}

bool VideoDownloadTool::isDownloadableLink(const QString& link)
{
    // Tested on the raw text, because the tolerant parser below may encode such characters instead
    // of rejecting them.
    for (QChar c : link) {
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    }
    const QUrl url(link, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty() && link.startsWith(url.scheme() + QLatin1Char(':'), Qt::CaseInsensitive);
}

// Returns the handle at once. Errors found before the program starts also go through the main
// queue, so complention is never called from inside this method.
std::shared_ptr<VideoDownloadTool::LookUp> VideoDownloadTool::fetchVideoInfoCommand(const QString& link,
                                                                                   LookUpCompletion complention)
{
    // The complention needs a program value even for a text that is not a web link; no program is
    // run for it.
    const Program program = isDownloadableLink(link) ? programForLookUp(link) : Program::YoutubeDL;
    auto handle = std::make_shared<LookUp>();
    // Every result goes through here. Cancelling is tested now and again on the main queue, since
    // a cancel may arrive while the block waits there.
    auto finish = [link, program, complention, handle](std::optional<QVariantMap> info, std::optional<QVError> error) {
        if (handle->isCancelled()) return;
        if (error) qCWarning(lcDownloadTool) << "look-up failed:" << error->localizedDescription();
        DispatchQueue::main()->async([link, program, complention, handle, info = std::move(info), error = std::move(error)] {
            if (complention && !handle->isCancelled()) complention(info, link, program, error);
        });
    };
    if (!isDownloadableLink(link)) {
        finish(std::nullopt, downloadError(2, QStringLiteral("Not a web link.")));
        return handle;
    }
    const QVResult<QString> path = programPath(program);
    if (!path) {
        finish(std::nullopt, path.error());
        return handle;
    }
    double timeout = UserDefaults::standardUserDefaults().doubleForKey(QString::fromLatin1(kDownloadLookUpTimeoutKey));
    // Written as a negation so that NaN falls back to the default too, along with zero and
    // negative numbers.
    if (!(timeout > 0)) timeout = kDefaultLookUpTimeout;
    // The background block keeps this address, so the adapter must outlive the look-up.
    const DownloaderProgram* adapter = &DownloaderProgram::forProgram(program);
    const QStringList arguments = adapter->lookUpArguments(link);
    DispatchQueue::global()->async([finish, handle, path = path.value(), arguments, adapter, timeout] {
        const QString name = adapter->name();
        ChildProcess child;
        ChildProcess::Options options;
        options.standardOutput = ChildProcess::Options::Channel::Pipe;
        options.standardError = ChildProcess::Options::Channel::Pipe;
        options.ownProcessGroup = true;
        if (!child.start(path, arguments, options))
            return finish(std::nullopt, downloadError(3, QStringLiteral("The downloader program \"%1\" could not "
                                                                        "be started: %2").arg(name, child.error())));
        QElapsedTimer clock;
        clock.start();
        const qint64 limitMs = static_cast<qint64>(timeout * 1000);
        QByteArray output;
        QByteArray errors;
        bool timedOut = false;
        bool tooLong = false;
        bool cancelled = false;
        while (!child.standardOutputEnded()) {
            if (handle->isCancelled()) {
                cancelled = true;
                break;
            }
            const qint64 left = limitMs - clock.elapsed();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            // Waits in steps of at most 100 ms so that a cancel is noticed soon; with 30 ms left
            // it waits just 30.
            output += child.readStandardOutput(static_cast<int>(std::min<qint64>(left, 100)));
            // Standard error is drained as it comes, so a talkative program never blocks on it.
            errors += child.readStandardError(0);
            // Keeps the end, not the start, because the last readable error line becomes the
            // reason.
            if (errors.size() > kMaxErrorOutput) errors = errors.right(kMaxErrorOutput);
            if (output.size() > kMaxLookUpOutput) {
                tooLong = true;
                break;
            }
        }
        // A program that closed its output gets the grace time to exit by itself; in the first
        // three cases the test stops early and the kill follows at once.
        if (cancelled || timedOut || tooLong || !child.waitForFinished(kExitGraceMs)) child.kill();
        // Gives a killed program time to end before the rest of its error output is read.
        child.waitForFinished(kExitGraceMs);
        if (cancelled) {
            qCInfo(lcDownloadTool) << "the look-up was cancelled";
            // Leaves without calling finish, so a cancelled look-up gives neither a result nor an
            // error.
            return;
        }
        errors += child.readStandardError(0);
        if (timedOut)
            return finish(std::nullopt, downloadError(4, QStringLiteral("The downloader program \"%1\" did not "
                                                                        "answer within %2 s.").arg(name).arg(timeout)));
        if (tooLong)
            return finish(std::nullopt, downloadError(5, QStringLiteral("The downloader program \"%1\" printed too "
                                                                        "much.").arg(name)));
        // Success is judged by the output alone; the exit status is not consulted.
        std::optional<QVariantMap> info = dictionaryWithJsonString(QString::fromUtf8(output));
        if (!info) {
            QString reason;
            // There is no early exit: a later readable line replaces an earlier one, and without
            // any the general message is used.
            for (const QString& line : outputLines(QString::fromUtf8(errors)))
                if (const std::optional<QString> e = adapter->readErrorLine(line)) reason = *e;
            return finish(std::nullopt,
                          downloadError(6, reason.isEmpty()
                                               ? QStringLiteral("The downloader program \"%1\" found no video at the link.").arg(name)
                                               : reason));
        }
        finish(std::move(info), std::nullopt);
    });
    return handle;
}

// Blank lines are dropped and the ends trimmed: "a\r\n\n b " gives "a" and "b".
QStringList VideoDownloadTool::outputLines(const QString& text)
{
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        line = line.trimmed();
        if (!line.isEmpty()) lines.append(line);
    }
    return lines;
}

// Tries three forms in turn: the whole text as JSON, one object on each line, and a printed format
// table. A whole text that parses is decided at once, so the later forms are tried only after a
// parse error.
std::optional<QVariantMap> VideoDownloadTool::dictionaryWithJsonString(const QString& text)
{
    if (text.isNull()) return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        if (doc.isArray()) {
            const QVariantList list = doc.toVariant().toList();
            // Of an array only the first element is used, and it has to be an object.
            if (list.isEmpty() || list.first().metaType().id() != QMetaType::QVariantMap) return std::nullopt;
            return list.first().toMap();
        }
        if (doc.isObject()) return doc.toVariant().toMap();
        return std::nullopt;
    }
    // One object a line: the entries of a link of several videos.
    QVariantList entries;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonDocument entry = QJsonDocument::fromJson(line.toUtf8());
        if (entry.isObject()) entries.append(entry.toVariant());
    }
    // A single object is returned bare, as if it had been the whole text; only several are wrapped
    // under "entries". Lines that are not objects were skipped above.
    if (entries.size() == 1) return entries.first().toMap();
    if (entries.size() > 1) return QVariantMap{{QStringLiteral("entries"), entries}};
    if (text.contains(QLatin1String("[youtube]"))) {
        const qsizetype at = text.indexOf(QLatin1String("resolution note"));
        if (at < 0) return std::nullopt;
        // sizeof counts the closing zero byte, hence the minus 1: the table begins 15 characters
        // after the start of the heading. Its lines become plain texts, not dictionaries.
        const QString table = text.mid(at + qsizetype(sizeof("resolution note") - 1));
        QVariantList lines;
        for (const QString& line : table.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) lines.append(line);
        return QVariantMap{{QStringLiteral("formats"), lines}};
    }
    qCInfo(lcDownloadTool) << "the program's output is not JSON:" << parseError.errorString();
    return std::nullopt;
}

// Makes a title usable as one path component. Slashes go first and leading dots after them, so
// "../a/b" becomes "..ab" and then "ab"; the other order could leave dots in front.
QString VideoDownloadTool::cleanTitle(const QString& title)
{
    QString out;
    out.reserve(title.size());
    for (QChar c : title) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f) continue;
        out.append(c);
    }
    out = out.trimmed();
    qsizetype lead = 0;
    while (lead < out.size() && (out.at(lead) == QLatin1Char('.') || out.at(lead).isSpace())) ++lead;
    out.remove(0, lead);
    out = fitToBytes(out, kMaxTitleBytes);
    // An empty name would make the path the parent folder itself, so a title of only dots or
    // slashes gets a fixed one.
    return out.isEmpty() ? QStringLiteral("Untitled") : out;
}

// The limit counts UTF-8 bytes, not characters: "abcdé" has 6 bytes, so a limit of 5 removes the é
// with its 2 bytes and leaves 4.
QString VideoDownloadTool::fitToBytes(const QString& text, int maxBytes)
{
    QString out = text;
    qsizetype bytes = out.toUtf8().size();
    while (bytes > maxBytes && !out.isEmpty()) {
        // A surrogate pair is cut as a whole, since half of one is not valid text and would also
        // upset the byte count.
        const qsizetype cut = out.size() >= 2 && out.at(out.size() - 1).isLowSurrogate() ? 2 : 1;
        bytes -= out.right(cut).toUtf8().size();
        out.chop(cut);
    }
    return out.trimmed();
}

QString VideoDownloadTool::youtubeDownloadPath()
{
    return QDir(movieAppFolder()).filePath(QStringLiteral("Download"));
}

// Titles that clean to the same text, such as "a/b" and "ab", share one folder.
QString VideoDownloadTool::projectPath(const QString& title)
{
    return QDir(youtubeDownloadPath()).filePath(cleanTitle(title));
}

// The path is returned even when the folder cannot be made; that failure is only logged.
QString VideoDownloadTool::downloadPath(const QString& title, bool needAutoCreate)
{
    const QString path = QDir(projectPath(title)).filePath(QStringLiteral("temp"));
    if (needAutoCreate && !QFileInfo::exists(path) && !QDir().mkpath(path))
        qCWarning(lcDownloadTool) << "cannot create the download folder" << path;
    return path;
}

// The same title and extension give the same path each time, whether or not a file is already
// there.
QString VideoDownloadTool::createOutputPath(const QString& title, const QString& ext)
{
    const QString t = cleanTitle(title);
    const QString folder = QDir(movieAppFolder()).filePath(QStringLiteral("Converted/") + t);
    if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
    return QDir(folder).filePath(t + QLatin1Char('.') + ext);
}

QString VideoDownloadTool::createUniqueOutputPath(const QString& title, const QString& ext)
{
    const QString t = cleanTitle(title);
    const QString converted = QDir(movieAppFolder()).filePath(QStringLiteral("Converted"));
    // Folder and file carry the same number: if Clip/Clip.mp4 is taken, the next try is
    // Clip_2/Clip_2.mp4.
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? t : QStringLiteral("%1_%2").arg(t).arg(n);
        const QString file = QDir(converted).filePath(name + QLatin1Char('/') + name + QLatin1Char('.') + ext);
        // exists() follows links and reports a dangling one as absent, so the link test makes it
        // count as taken.
        if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink()) {
            // Only the folder is made. The name is not reserved until the caller creates the file,
            // and a second call before that returns the same path.
            QDir().mkpath(QFileInfo(file).absolutePath());
            return file;
        }
    }
}

// Gives a file's size, a folder's sum over its subfolders, or 0 for a missing path. Hidden files
// count here, unlike in partFiles.
qint64 VideoDownloadTool::fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile()) return info.size();
    if (!info.isDir()) return 0;
    qint64 total = 0;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        total += entry.isDir() ? fileSize(entry.filePath()) : entry.size();
    }
    return total;
}

// Sorts by the path relative to the folder, so subfolder names count first: "2/a" comes before
// "10/a". A missing folder gives an empty list.
QStringList VideoDownloadTool::partFiles(const QString& folder)
{
    QStringList relative;
    if (QFileInfo(folder).isDir()) collectParts(folder, QString(), relative);
    std::sort(relative.begin(), relative.end(), naturalLess);
    QStringList out;
    for (const QString& rel : relative) out.append(QDir(folder).filePath(rel));
    return out;
}

// Joins the cookies as "a=1;b=2;", with a semicolon after the last one too; empty when the store
// has none for the link.
QString VideoDownloadTool::fetchUserCookieInfo(const QString& link)
{
    QString text;
    for (const DownloadCookie& c : DownloadCookieStore::shared()->cookiesForUrl(QUrl(link)))
        text += c.name + QLatin1Char('=') + c.value + QLatin1Char(';');
    return text;
}

bool VideoDownloadTool::removeInsideDownloadRoot(const QString& path)
{
    // Links and ".." are resolved on both sides, so the prefix test compares real locations.
    const QString root = QFileInfo(youtubeDownloadPath()).canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    // A path that does not exist resolves to an empty text; with an empty root the prefix would be
    // a bare "/", which matches any absolute path. The added slash keeps out a sibling such as
    // Download2 and the root itself.
    if (root.isEmpty() || target.isEmpty() || !target.startsWith(root + QLatin1Char('/'))) {
        // A missing target returns false without a warning.
        if (QFileInfo::exists(path))
            qCWarning(lcDownloadTool) << "refused to remove a folder outside the Download folder:" << path;
        return false;
    }
    const QFileInfo info(target);
    const bool removed = info.isDir() ? QDir(target).removeRecursively() : QFile::remove(target);
    if (!removed) qCWarning(lcDownloadTool) << "could not remove" << target;
    return removed;
}
