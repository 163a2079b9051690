/*
 * Lets download tests run without real downloader programs and observe the outcome. Script copies
 * take the programs' names in a temporary folder that the user defaults point to; tests steer them
 * through a settings file and read their logs back from the same folder. Notifications are
 * collected by an observer that lives as long as its object, and two helpers check for ended
 * processes and empty the Movies folder.
 */
#pragma once

#include <csignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "download/VideoDownloadTool.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "QVTestSupport.h"

namespace DownloadTest {

// A folder of fake downloader programs (tests/app/download/fake-downloader.sh under the programs' names),
// configured as the folder searched first. Settings for the fakes go in fake.conf.
class FakePrograms {
public:
    explicit FakePrograms(const QStringList& names = {QString::fromLatin1(kYoutubeDLProgramName),
                                                      QString::fromLatin1(kAnnieProgramName)})
        : folder_(QVTest::makeTempDir(QStringLiteral("programs")))
    {
        const QString script = QVTest::testDataPath(QStringLiteral("app/download/fake-downloader.sh"));
        for (const QString& name : names) {
            const QString path = QDir(folder_).filePath(name);
            QFile::copy(script, path);
            // The copy takes over the script's permissions, so the right to execute is set here
            // whatever the test data has.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        UserDefaults::standardUserDefaults().setObject(folder_, QString::fromLatin1(kDownloadProgramsFolderKey));
    }
    // The setting outlives the object in the user defaults, so it is withdrawn here.
    ~FakePrograms() { UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(kDownloadProgramsFolderKey)); }

    QString folder() const { return folder_; }
    QString file(const QString& name) const { return QDir(folder_).filePath(name); }
    void configure(const QString& lines) const
    {
        // Truncating replaces all settings: a key left out of lines does not keep its value from
        // an earlier call.
        QFile f(file(QStringLiteral("fake.conf")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(lines.toUtf8());
    }
    QString read(const QString& name) const
    {
        // A file that is not there yet reads as empty, which lets tests poll for a log before the
        // program has written it.
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The argument vectors of every run of `program`, in order.
    QList<QStringList> runs(const QString& program) const
    {
        // A line "==" closes one run, so "-c", "", "-o", "==" gives a list of three. Empty lines
        // are kept because an empty argument counts; whatever follows the last "==" is dropped,
        // such as the empty text after the final line break.
        QList<QStringList> out;
        QStringList current;
        for (const QString& line : read(program + QStringLiteral(".argv")).split(QLatin1Char('\n'))) {
            if (line == QLatin1String("==")) {
                out.append(current);
                current.clear();
            } else {
                current.append(line);
            }
        }
        return out;
    }
    QStringList events(const QString& program) const
    {
        return read(program + QStringLiteral(".events")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clearLogs() const
    {
        for (const QString& f : QDir(folder_).entryList(QDir::Files)) {
            // The programs youtube-dl and annie have no dot in their names and stay, as do the
            // settings; the logs carry a suffix and go.
            if (f.contains(QLatin1Char('.')) && f != QLatin1String("fake.conf")) QFile::remove(file(f));
        }
    }

private:
    QString folder_;
};

// Whether a process has gone (a zombie left to a parent that does not reap counts as gone).
inline bool processGone(int pid)
{
    // An unread process ID converts to 0, and kill takes 0 and negative numbers for process
    // groups, so these count as not gone.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only tests whether the process can be signalled.
    if (::kill(pid, 0) != 0) return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the program name, which stands in parentheses and may itself
    // contain some, so the last ")" is searched: in "42 (a) b) Z 1" it leads to "Z".
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

// Records the notifications of some names, posted on the main thread.
class Recorder {
public:
    explicit Recorder(const QStringList& names)
    {
        for (const QString& name : names) {
            // The callback keeps this, so a Recorder must stay where it was built, and its
            // destructor must remove the observers.
            tokens_.append(NotificationCenter::defaultCenter().addObserver(name, nullptr, nullptr, [this](const Notification& n) {
                posts.append(n);
            }));
        }
    }
    ~Recorder()
    {
        for (const auto& t : tokens_) NotificationCenter::defaultCenter().removeObserver(t);
    }
    int count(const char* name, const void* object = nullptr) const
    {
        int n = 0;
        // A null object matches posts from any sender; otherwise the sender's address must be
        // equal.
        for (const Notification& p : posts) n += p.name == QLatin1String(name) && (!object || p.object == object) ? 1 : 0;
        return n;
    }
    QList<Notification> posts;

private:
    QList<NotificationToken> tokens_;
};

// The application's Movies folder emptied for a test.
inline void clearMoviesFolder()
{
    // Removes the folder itself along with its contents, so code that writes there afterwards has
    // to create it.
    QDir(QDir(Paths::moviesFolder()).filePath(Paths::displayName())).removeRecursively();
}

} // namespace DownloadTest
