#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "foundation/QVError.h"

inline constexpr char kYoutubeDLProgramName[] = "youtube-dl";
inline constexpr char kAnnieProgramName[] = "annie";
// Debian's program in the first program's role, looked up on PATH after "youtube-dl".
inline constexpr char kYtDlpProgramName[] = "yt-dlp";

// User-defaults keys: the folder searched first for the two programs; the look-up's time limit in seconds
// (kDefaultLookUpTimeout when unset); the domain of the other site whose links take the stream id as format.
inline constexpr char kDownloadProgramsFolderKey[] = "DownloadProgramsFolder";
inline constexpr char kDownloadLookUpTimeoutKey[] = "DownloadLookUpTimeout";
inline constexpr char kDownloadStreamIDSiteKey[] = "DownloadStreamIDSite";
inline constexpr double kDefaultLookUpTimeout = 60.0;

inline constexpr char kDownloadErrorDomain[] = "com.quellix.download";

// The two downloader programs and the download tool's folders: which program serves a link, the look-up of a
// link ("-j") into a keyed object, the Download and Converted folders, sizes on disk, the cookie text of a
// link, and the rules that keep remote titles and deletes inside the Download folder. Class operations
// without shared state, any thread, except where noted.
class VideoDownloadTool {
public:
    enum class Program { YoutubeDL, Annie };

    // The look-up's choice: the first program when the link names the YouTube or Youku domain
    // (case-sensitive), else the second; the second's links go to the first when the second is missing
    // (logged once).
    static Program programForLookUp(const QString& link);
    // The download's choice: the first program when the link contains "youtube" or "youku".
    static Program programForTask(const QString& link);
    static QString programName(Program program);
    // The program's file: the configured folder, then resources/bin, then PATH ("yt-dlp" also serves the
    // first role there). A missing program is an error naming it.
    static QVResult<QString> programPath(Program program);

    // Only http and https links with a host (and no white space or control characters) reach a program.
    static bool isDownloadableLink(const QString& link);

    using LookUpCompletion = std::function<void(const std::optional<QVariantMap>& info, const QString& link,
                                                Program program, const std::optional<QVError>& error)>;
    // A look-up under way. cancel() ends its program and the helpers it started (within 0.1 s) and its
    // completion is not called after it. Any thread.
    class LookUp {
    public:
        void cancel() { cancelled_ = true; }
        bool isCancelled() const { return cancelled_; }

    private:
        std::atomic<bool> cancelled_{false};
    };
    // Runs the chosen program's look-up of the link on a worker, reads its standard output to its end within
    // the time limit (the program and its helpers are killed when it passes) and calls `complention` once on
    // the main queue with the parsed output and the program that gave it (whose reader reads it,
    // DownloaderProgram). A missing program, one that cannot start, a time-out or a link that is not a web
    // link give no dictionary and an error that says what went wrong (with the program's own error line
    // when it printed one).
    static std::shared_ptr<LookUp> fetchVideoInfoCommand(const QString& link, LookUpCompletion complention);
    // JSON text: a keyed object as it is, a list's first element; one keyed object a line (the first
    // program's answer for a link of several videos) as {"entries": the objects} when there are several;
    // the first program's format table as {"formats": its lines}; anything else none.
    static std::optional<QVariantMap> dictionaryWithJsonString(const QString& text);
    // The program's output lines, split at "\n" only: a progress bar's "\r" inside a line is dropped, so an
    // error line that carries one ("ERROR: \r[download] Got error: ...") reads whole.
    static QStringList outputLines(const QString& text);

    // A title as one folder or file name: no "/" or NUL or other control characters, no leading dots, not
    // "." or "..", at most kMaxTitleBytes of UTF-8; an empty result is "Untitled".
    static QString cleanTitle(const QString& title);
    static constexpr int kMaxTitleBytes = 240;
    // The text cut to at most `maxBytes` bytes of UTF-8 (never inside a character), trimmed.
    static QString fitToBytes(const QString& text, int maxBytes);

    // Movies / display name / "Download" (created).
    static QString youtubeDownloadPath();
    // youtubeDownloadPath / cleaned title.
    static QString projectPath(const QString& title);
    // projectPath / "temp", created with its parents when missing and `needAutoCreate`.
    static QString downloadPath(const QString& title, bool needAutoCreate);
    // Movies / display name / "Converted" / t / t.ext, t the cleaned title; the folder is created.
    static QString createOutputPath(const QString& title, const QString& ext);
    // The same, with t, t_2, t_3, ... so that no existing file is named.
    static QString createUniqueOutputPath(const QString& title, const QString& ext);

    // Bytes of the file, or of every file below a folder at any depth (links are not followed); 0 when
    // nothing is there.
    static qint64 fileSize(const QString& path);
    // Files below a folder at any depth in natural name order (part2 before part10), folders themselves and
    // dot files (and what is inside dot folders) left out.
    static QStringList partFiles(const QString& folder);

    // The "name=value;" text of the cookies that the link may carry (DownloadCookieStore::cookiesForUrl).
    static QString fetchUserCookieInfo(const QString& link);

    // Removes `path` with everything inside, only when its canonical path lies strictly inside the canonical
    // Download folder; false (logged) otherwise or when the removal failed.
    static bool removeInsideDownloadRoot(const QString& path);
};
