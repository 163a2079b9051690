#pragma once

#include <QString>
#include <QStringList>

// The three answers of the format catalogue that the media probe needs: which extensions count as video,
// which as pictures, and the container type shown for a probed file. They mirror the catalogue's tables
// and are kept here until the probe can ask the catalogue itself. Stateless; any thread.
namespace decode_detail {

// The extension of every video format of the catalogue in its order (duplicates kept), then "rm",
// "rmvb", "webm", "asf", "dat" ("mkv" is already among them).
const QStringList& supportVideoExtensions();
// "png", "jpg", "jpeg", "gif".
const QStringList& imageFormat();
// The container type of a probed file from its extension and video codec display name (may be empty).
QString fetchVideoFormatWithPath(const QString& path, const QString& videoCodec);

} // namespace decode_detail
