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
    // The project folder's own files ("data.plist", "VAProject.plist", "coverThumbnail.png",
    // "kPreviewBackgroundImage", ".CloudServer"), which no name read from a document may stand for.
    static bool isReservedName(const QString& name);
    // pathInFolder for a name that came from the stored document: also empty for a reserved name, so reading
    // or replacing a clip's file or the cover never removes the project document.
    static QString storedFilePath(const QString& folder, const QString& name);
    // A name ending in a picture extension (png, jpg, jpeg, tif, tiff, bmp, gif; any case).
    static bool isPictureName(const QString& name);
    // A name from outside (a file name, a web title) made into one folder name: "/" and NUL become "_", and a
    // name longer than kMaxBaseNameBytes in the file system's encoding is cut at the last character (grapheme)
    // boundary that fits, leaving room for the store's "_N" and "_copyN" suffixes within kMaxFileNameBytes.
    // The result may still be empty, "." or "..", which isSingleName refuses.
    static constexpr qsizetype kMaxFileNameBytes = 255; // NAME_MAX of the usual Linux file systems
    static constexpr qsizetype kSuffixRoomBytes = 16;   // "_copy" or "_" and up to seven digits, with room over
    static constexpr qsizetype kMaxBaseNameBytes = kMaxFileNameBytes - kSuffixRoomBytes;
    static QString sanitizedName(const QString& name) { return sanitizedName(name, kMaxBaseNameBytes); }
    // The same, cut to at most `maxBytes` (a name the store made with its suffix: kMaxFileNameBytes).
    static QString sanitizedName(const QString& name, qsizetype maxBytes);
    // Renames `from` to `to` only when nothing exists at `to` (an existing folder is never replaced).
    static bool moveItemNoReplace(const QString& from, const QString& to, QString* errorText = nullptr);
    // Whether anything exists at the path (a dangling symbolic link counts).
    static bool entryExists(const QString& path);
    // Removes the file or link at the path when there is one (a link itself, never what it points at); logs
    // a failure. Returns whether nothing is there afterwards; an empty path is nothing.
    static bool removeEntry(const QString& path);
};
