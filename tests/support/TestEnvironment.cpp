#include "TestEnvironment.h"

#include <cstdlib>
#include <string>

#include <QDir>

QString setUpTestRoot()
{
    std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp"))
                       + "/quellix-test-XXXXXX";
    char* made = ::mkdtemp(tmpl.data());
    if (!made) std::abort();
    const QString root = QString::fromLocal8Bit(made);
    const struct {
        const char* var;
        const char* sub;
    } dirs[] = {{"HOME", "home"},         {"XDG_DATA_HOME", "home/.local/share"},
                {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_CONFIG_HOME", "home/.config"},
                {"XDG_VIDEOS_DIR", "home/Videos"}, {"XDG_RUNTIME_DIR", "run"}};
    for (const auto& d : dirs) {
        const QString path = root + QLatin1Char('/') + QLatin1String(d.sub);
        QDir().mkpath(path);
        ::setenv(d.var, path.toLocal8Bit().constData(), 1);
    }
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("QUELLIX_TEST_ROOT", made, 1);
    ::setenv("LC_NUMERIC", "C", 0);
    // What the test registration's ENVIRONMENT asks for, where it did not arrive.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QUELLIX_FIXTURES", QUELLIX_TEST_FIXTURES_DIR, 0);
    ::setenv("QUELLIX_TEST_DATA", QUELLIX_TEST_DATA_DIR, 0);
    return root;
}

void removeTestRoot(const QString& root)
{
    if (!root.isEmpty() && root.contains(QStringLiteral("quellix-test-"))) QDir(root).removeRecursively();
}

#if defined(__SANITIZE_THREAD__)
// The FFmpeg and Qt libraries are not built for ThreadSanitizer: FFmpeg's frame threads hand buffers over
// through atomics it cannot see, and Qt hands posted slot objects over under its own futex-based locks, so
// what they pass between threads looks like a race. Reports that pass through the FFmpeg libraries or Qt's
// inline slot-object code are silenced; our own code (and the main queue, which hands over under our own
// locks) stays checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libavformat.so\n"
           "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:qobjectdefs_impl.h\n";
}
#endif
