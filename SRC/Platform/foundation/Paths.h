#pragma once

#include <QString>

// The application's folders. Every root follows the XDG variables, read at each call, so tests can move them.
// Getters create the folder when missing. Stateless, any thread.
class Paths {
public:
    // $XDG_DATA_HOME/quellix-converter (~/.local/share/quellix-converter): the "Library" root of the app.
    static QString libraryFolder();
    // libraryFolder()/"Quellix Converter": the product folder of stored data files.
    static QString productFolder();
    // The XDG videos folder ($XDG_VIDEOS_DIR, else ~/Videos).
    static QString moviesFolder();
    // $XDG_CACHE_HOME/quellix-converter/tmp, private to the user (mode 0700). A symlink, a file or another
    // user's folder at either level is refused, moved aside (".refused-<id>") and replaced by a fresh folder;
    // where that fails, a per-process mkdtemp folder in the system's temporary folder.
    static QString temporaryFolder();
    // A folder inside temporaryFolder(), private in the same way.
    static QString temporarySubfolder(const QString& name);
    // The resources folder: $QUELLIX_RESOURCES, next to the binary (../share/quellix-converter), or the source tree.
    static QString resourcesFolder();
    // The path in resourcesFolder(); from the source tree, a path missing there but made by the build (the
    // engine's resource folder) is the build tree's.
    static QString resourcePath(const QString& relativePath);

    static QString displayName() { return QStringLiteral("Quellix Converter"); }
};
