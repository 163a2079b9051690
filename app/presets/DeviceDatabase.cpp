/*
 * Fills an SQLite table with one row per device or website from QVDeviceTables, and supplies the
 * class groups whose queries select from that table. write walks classNames and deviceNames in
 * order, has deviceRow turn each name into a map of column values, and binds that map by column
 * name to one prepared insert. The helpers before it even out the source lists: differing
 * spellings, repeated or unsorted sizes, missing preferred values. The class name joins both
 * halves, since the class_name stored with a row is what a group's sql filters on.
 */
#include "presets/DeviceDatabase.h"

#include <algorithm>
#include <functional>

#include <QFile>
#include <QLoggingCategory>
#include <QSizeF>

#include <sqlite3.h>

#include "export/QVConvertManager.h"
#include "export/QVDeviceTables.h"
#include "model/QVDictionaryValues.h"
#include "model/QVGeometryText.h"
#include "presets/VideoTypeInfo.h"
#include "presets/detail/DeviceColumns.h"

namespace {

using Lookup = std::function<QStringList(const QString&)>;

// The device tables spell some names differently from the device lists ("Apple TV 4K" / "Apple TV 4k",
// "FaceBook" / "Facebook"): a list is taken under the first spelling the table knows.
QStringList lookUp(const Lookup& table, const QString& name)
{
    // Asks for a name no device would have, to learn what the table answers for unknown names. A
    // spelling counts as known when its answer differs from this one; a known name whose list
    // equals the default ends up with the same list anyway.
    const QStringList fallback = table(QStringLiteral("\x01"));
    QString lastLower = name;
    // back() must not be called on an empty string. For "TV 4K" the spellings tried are "TV 4K",
    // "TV 4k" and "Tv 4k", in that order.
    if (!lastLower.isEmpty()) lastLower.back() = lastLower.back().toLower();
    const QString restLower = name.left(1) + name.mid(1).toLower();
    for (const QString& spelling : {name, lastLower, restLower}) {
        const QStringList list = table(spelling);
        if (list != fallback) return list;
    }
    return fallback;
}

// Sizes as "W*H", the largest picture first, each once.
QStringList sizeEntries(const QStringList& sizeTexts)
{
    std::vector<QSizeF> sizes;
    for (const QString& text : sizeTexts) {
        const QPointF wh = QVGeometryText::pointFromString(text);
        const QSizeF size(wh.x(), wh.y());
        // A linear search keeps the first of equal sizes and leaves the order of the rest
        // untouched.
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
    // Sorted by area, so 1920 by 1080 (2073600) comes before 1280 by 720 (921600). The stable sort
    // keeps sizes of equal area in table order.
    std::stable_sort(sizes.begin(), sizes.end(), [](const QSizeF& a, const QSizeF& b) {
        return a.width() * a.height() > b.width() * b.height();
    });
    QStringList entries;
    for (const QSizeF& s : sizes) entries.append(QStringLiteral("%1*%2").arg(qint64(s.width())).arg(qint64(s.height())));
    return entries;
}

// Picks the wanted entry if the list has it, else the one at fallbackIndex, clamped to the list.
// The empty check comes first because clamp needs an upper bound that is not below zero.
QString preferred(const QStringList& list, const QString& wanted, qsizetype fallbackIndex)
{
    if (list.contains(wanted)) return wanted;
    return list.isEmpty() ? QString() : list.at(std::clamp<qsizetype>(fallbackIndex, 0, list.size() - 1));
}

// Several formats may share an extension; the first in catalogue order wins, and an extension
// without a match becomes MP4.
QString formatNameForExtension(const QString& extension)
{
    auto& catalogue = QVConvertManager::defaultManager();
    for (const QString& format : catalogue.videoFormat())
        if (catalogue.videoExtension(format) == extension) return format;
    return QStringLiteral("MP4");
}

// Devices are searched before websites. Only an entry of exactly three elements counts, its third
// being the extension; otherwise the result is mp4.
QString extensionOf(const QString& name)
{
    for (const QVariantMap& dict : {QVDeviceTables::deviceDict(), QVDeviceTables::sharedWebsiteDict()}) {
        const QVariantList entry = dict.value(name).toList();
        if (entry.size() == 3) return entry.at(2).toString();
    }
    return QStringLiteral("mp4");
}

struct Row {
    QVariantMap values;
};

// Collects the values of one row, keyed by column name. The type of each value matters: write
// stores a QString as text and everything else as an integer. Plural columns hold the whole list
// joined with commas, singular ones the default chosen from it.
Row deviceRow(qint64 id, const QString& name, const QString& className)
{
    const QString join = QStringLiteral(",");
    const QStringList videoCodecs = lookUp(&QVDeviceTables::videoCodeCWithDeviceName, name);
    const QStringList sizes = sizeEntries(lookUp(&QVDeviceTables::videoSizeWithDevcieName, name));
    const QStringList fps = lookUp(&QVDeviceTables::videoFPSWithDevcieName, name);
    const QStringList videoKbps = lookUp(&QVDeviceTables::videoKbpsWithDevcieName, name);
    const QStringList audioCodecs = lookUp(&QVDeviceTables::audioCodeCWithDevcieName, name);
    const QStringList channels = lookUp(&QVDeviceTables::audioChannelWithDevcieName, name);
    const QStringList sampleRates = lookUp(&QVDeviceTables::audioSampleRateWithDevcieName, name);
    const QStringList audioKbps = lookUp(&QVDeviceTables::audioKbpsWithDevcieName, name);
    const QString extension = extensionOf(name);
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    const QString videoCodec = videoCodecs.value(0);
    const QPointF firstSize = QVGeometryText::pointFromString(sizes.value(0));
    const auto integer = [](const QString& text) { return qvdict::toInteger(QVariant(text)); };
    // Without a 30 in the list, the last frame rate is taken.
    const qint64 frameRate = integer(preferred(fps, QStringLiteral("30"), fps.size() - 1));
    const float kbps = QVConvertManager::defaultManager().KbpsFromQuality(2, name, videoCodec);

    Row row;
    auto& v = row.values;
    v.insert(QStringLiteral("id"), id);
    v.insert(QStringLiteral("app_support"), 1);
    for (const char* zero : {"3d_output", "3d_depth", "3d_switch_LR", "flags", "is_audio", "keep_ori_frame_rate"})
        v.insert(QLatin1String(zero), 0);
    v.insert(QStringLiteral("width"), qint64(firstSize.x()));
    v.insert(QStringLiteral("height"), qint64(firstSize.y()));
    v.insert(QStringLiteral("frame_rate"), frameRate);
    v.insert(QStringLiteral("sample_rate"), integer(preferred(sampleRates, QStringLiteral("44100"), 0)));
    v.insert(QStringLiteral("channel"), channels.contains(QStringLiteral("Stereo")) ? 2 : 1);
    // Without a 128 the middle entry is used: index 2 in a list of five.
    v.insert(QStringLiteral("audio_bitrate"), integer(preferred(audioKbps, QStringLiteral("128"), audioKbps.size() / 2)));
    v.insert(QStringLiteral("name"), name);
    v.insert(QStringLiteral("desc"), className);
    v.insert(QStringLiteral("image"), QString());
    v.insert(QStringLiteral("image_big"), QString());
    v.insert(QStringLiteral("format_ext"), extension);
    v.insert(QStringLiteral("format_name"), formatNameForExtension(extension));
    v.insert(QStringLiteral("video_codec_name"), videoCodec);
    // Formatted without decimals and kept as a string, so it is bound as text.
    v.insert(QStringLiteral("video_bitrate"), QString::asprintf("%.0f", static_cast<double>(kbps)));
    v.insert(QStringLiteral("audio_codec_name"), audioCodecs.value(0));
    v.insert(QStringLiteral("video_codecs"), videoCodecs.join(join));
    v.insert(QStringLiteral("resolutions"), sizes.join(join));
    v.insert(QStringLiteral("frame_rates"), fps.join(join));
    v.insert(QStringLiteral("video_bitrates"), videoKbps.join(join));
    v.insert(QStringLiteral("audio_codecs"), audioCodecs.join(join));
    v.insert(QStringLiteral("sample_rates"), sampleRates.join(join));
    v.insert(QStringLiteral("channels"), channels.join(join));
    v.insert(QStringLiteral("audio_bitrates"), audioKbps.join(join));
    v.insert(QStringLiteral("class_name"), className);
    return row;
}

// Must run while the connection is still open, since SQLite keeps the code and message in it. A
// null connection gets a general error instead.
QVError sqliteError(sqlite3* db, const QString& what)
{
    return QVError::make(QLatin1String(kDeviceDatabaseErrorDomain), db ? sqlite3_errcode(db) : SQLITE_ERROR,
                         what + QStringLiteral(": ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

QStringList DeviceDatabase::classNames()
{
    return {QStringLiteral("Mobile"), QStringLiteral("TV"), QStringLiteral("Other"), QStringLiteral("Web")};
}

QStringList DeviceDatabase::deviceNames(const QString& className)
{
    if (className == QLatin1String("Web")) return QVDeviceTables::sharedWebsiteDict().keys();
    return QVDeviceTables::supportDevicesWithClassName(className);
}

// Each group starts with an empty item list and carries the query for its rows; ordering by id
// gives back the order in which write inserted them.
QVariantList DeviceDatabase::deviceGroups()
{
    QVariantList groups;
    for (const QString& className : classNames()) {
        groups.append(QVariantMap{
            {QLatin1String(kVideoTypeDescKey), className},
            {QLatin1String(kVideoTypeNameKey), className},
            {QStringLiteral("sql"), QStringLiteral("SELECT * FROM device\nWHERE class_name = '%1'\nORDER BY id")
                                        .arg(className)},
            {QLatin1String(kVideoTypeItemsKey), QVariantList()},
        });
    }
    return groups;
}

// Creates the database anew at path. A failure at any checked step returns the SQLite error, built
// before the guards below close the statement and the connection.
QVResult<void> DeviceDatabase::write(const QString& path)
{
    // An existing file would already contain the device table, and CREATE TABLE would fail on it.
    QFile::remove(path);
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        QVError error = sqliteError(db, QStringLiteral("open ") + path);
        // SQLite usually hands back a connection even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return error;
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);

    QStringList columns;
    // The quotes are required for names such as 3d_output, because an SQL identifier that starts
    // with a digit is not valid bare.
    for (const char* c : device_columns::kIntegerColumns) columns.append(QStringLiteral("\"%1\" INTEGER").arg(QLatin1String(c)));
    for (const char* c : device_columns::kTextColumns) columns.append(QStringLiteral("\"%1\" TEXT").arg(QLatin1String(c)));
    columns.append(QStringLiteral("\"class_name\" TEXT"));
    const QByteArray create = QStringLiteral("CREATE TABLE device (%1)").arg(columns.join(QStringLiteral(", "))).toUtf8();
    if (sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqliteError(db, QStringLiteral("create table"));

    // This order decides which placeholder belongs to which column, and the binding loop below
    // walks the same list.
    QStringList names;
    for (const char* c : device_columns::kIntegerColumns) names.append(QLatin1String(c));
    for (const char* c : device_columns::kTextColumns) names.append(QLatin1String(c));
    names.append(QStringLiteral("class_name"));
    QStringList quoted;
    for (const QString& n : names) quoted.append(QLatin1Char('"') + n + QLatin1Char('"'));
    const QByteArray insert = QStringLiteral("INSERT INTO device (%1) VALUES (%2)")
                                  .arg(quoted.join(QStringLiteral(", ")),
                                       QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")))
                                  .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, insert.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return sqliteError(db, QStringLiteral("prepare insert"));
    // Declared after the connection's guard and so destroyed before it: sqlite3_close refuses to
    // close a connection that still has an open statement.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(stmt, sqlite3_finalize);

    // One transaction around all inserts spares a disk sync per row. If an insert fails, closing
    // the connection rolls the open transaction back.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Ids run on across the classes instead of restarting, so they are unique in the table.
    qint64 id = 1;
    for (const QString& className : classNames()) {
        for (const QString& name : deviceNames(className)) {
            const Row row = deviceRow(id++, name, className);
            // A statement that has been stepped must be reset before it can be bound again; on the
            // first round this does nothing.
            sqlite3_reset(stmt);
            for (int i = 0; i < names.size(); ++i) {
                // A column without an entry in the map yields an invalid variant, which is stored
                // as the integer 0.
                const QVariant value = row.values.value(names.at(i));
                if (value.typeId() == QMetaType::QString) {
                    const QByteArray text = value.toString().toUtf8();
                    // Parameters count from 1, hence i + 1. SQLITE_TRANSIENT makes SQLite copy the
                    // bytes, since text is gone before the statement runs.
                    sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_int64(stmt, i + 1, value.toLongLong());
                }
            }
            if (sqlite3_step(stmt) != SQLITE_DONE) return sqliteError(db, QStringLiteral("insert ") + name);
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return sqliteError(db, QStringLiteral("commit"));
    return {};
}
