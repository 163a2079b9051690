#pragma once

#include <QString>

// Names of files inside a project folder. Names such as a clip's parameter file or the cover image come back
// from the stored document, so a name is used only when it is one plain entry of the folder: never empty, ".",
// "..", and never holding "/" or a NUL character. Stateless; any thread.
class QVProjectFiles {
public:
    static bool isSingleName(const QString& name);
    // folder + "/" + name, or an empty text when the folder is empty or the name is not a single name.
    static QString pathInFolder(const QString& folder, const QString& name);
    // A name from outside (a file name, a web title) made into one folder name: "/" and NUL become "_".
    // The result may still be empty, "." or "..", which isSingleName refuses.
    static QString sanitizedName(const QString& name);
    // Renames `from` to `to` only when nothing exists at `to` (an existing folder is never replaced).
    static bool moveItemNoReplace(const QString& from, const QString& to, QString* errorText = nullptr);
    // Whether anything exists at the path (a dangling symbolic link counts).
    static bool entryExists(const QString& path);
    // Removes the file or link at the path when there is one (a link itself, never what it points at); logs
    // a failure. Returns whether nothing is there afterwards; an empty path is nothing.
    static bool removeEntry(const QString& path);
};
