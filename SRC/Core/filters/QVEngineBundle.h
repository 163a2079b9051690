#pragma once

#include <QImage>
#include <QString>

#include "filters/QVFilterImageFile.h"

// Finding and reading the files of the engine's resource folder "ZuravODADoziri.bundle" and the image files
// that documents name. A missing resource is never reported: the lookup gives an empty path and the reader a
// null image. Stateless; any thread.
class QVEngineBundle {
public:
    // The folder's path; empty when it is missing.
    static QString bundlePath();
    // The path of a file of the application's resources (relative, "ZuravODADoziri.bundle/snow.png"); empty
    // unless it names a regular file there.
    static QString pathForResource(const QString& relativePath);
    // The path of a file inside the engine's folder ("Masks/8.png"); empty unless it is a regular file.
    static QString pathForBundleFile(const QString& relativePath);
    // A document's file found again by its name alone (after it moved): a regular file of that name, as it
    // stands or with ".<type>" appended when `type` is given, in the application's resources or in the engine's
    // folder. Names that lead out of those folders ("..", separators) find nothing.
    static QString pathForResourceNamed(const QString& name, const QString& type = {});
    // The path of the lookup table "lookup_<name>.png"; empty when missing.
    static QString lookupImagePath(const QString& name);

    // The largest side of a picture that is read; larger pictures are refused without being decoded.
    static constexpr int kMaxImageSide = QVFilterImageFile::kMaxSide;
    // The picture in a regular file (a link is followed), decoded from its content by the filters' one
    // picture reader (QVFilterImageFile); a null image for an empty path, anything that is not a regular
    // file, a file that is not a picture or one beyond the reader's limits (logged with its size).
    static QImage imageWithContentsOfFile(const QString& path);
    // Whether imageWithContentsOfFile would try to decode the file: a regular file whose content names a
    // picture format and a size within the limits (the pixels are not decoded).
    static bool isReadableImage(const QString& path);
};
