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
// The Qt, GLib, FFmpeg and other system libraries are not built for ThreadSanitizer: their own loads and stores are
// invisible, so what they hand between threads under their own futex locks or atomics (posted events, frame
// threads' buffers) looks unordered when the race checker sees only the memcpy, memset or free they call.
// called_from_lib hides exactly those calls made from inside the named libraries; race_top drops a report only
// when the racing access itself is inside one. A stack that merely passes through a library (every main-queue
// block runs under Qt's event loop) stays checked: the canary test in the ThreadSanitizer pass proves it.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavfilter.so\n"
           "called_from_lib:libavformat.so\n"
           "called_from_lib:libavutil.so\n"
           "called_from_lib:libswresample.so\n"
           "called_from_lib:libswscale.so\n"
           "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n"
           "called_from_lib:libQt6Network.so\n"
           // Qt's event loops run on GLib, whose slice allocator hands memory between threads itself.
           "called_from_lib:libglib-2.0.so\n"
           // glibc's tzset frees its zone text under glibc's own lock, which the race checker cannot see.
           "race:tzset_internal\n"
           "race_top:libavcodec.so\n"
           "race_top:libavutil.so\n"
           "race_top:libavformat.so\n"
           "race_top:libQt6Core.so\n"
           "race_top:libQt6Gui.so\n";
}
#endif
