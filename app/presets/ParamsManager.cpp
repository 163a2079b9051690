/*
 * Runs SQL on a read-only SQLite file and reshapes the rows into grouped preset dictionaries for
 * property lists. A refresh goes group by group: the query text is flattened to one line,
 * devicesForSQL() turns the result rows into dictionaries with a fixed set of columns, and
 * itemForDeviceRow() maps each of them to the item keys. The conversion of a flat list needs no
 * database and is static. The queries share one handle, set in the constructor and null when
 * opening failed.
 */
#include "presets/ParamsManager.h"

#include <limits>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sqlite3.h>

#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "model/QVDictionaryValues.h"
#include "presets/VideoTypeInfo.h"
#include "presets/detail/DeviceColumns.h"

Q_DECLARE_LOGGING_CATEGORY(lcPresets)

namespace {

// The codes used below: 1 for a query that does not compile, 2 for one that is not a single
// read-only statement, 3 for a failure while stepping, 4 for a database that is not open.
QVError error(qint64 code, const QString& text)
{
    return QVError::make(QLatin1String(kParamsManagerErrorDomain), code, text);
}

// A negative number becomes 0 before the cast; cast directly, -1 would turn into
// 18446744073709551615.
QVariant u64(const QVariantMap& row, const char* column)
{
    const qint64 v = qvdict::toInteger(row.value(QLatin1String(column)));
    return QVariant::fromValue<quint64>(v < 0 ? 0 : static_cast<quint64>(v));
}

QVariant text(const QVariantMap& row, const char* column)
{
    return row.value(QLatin1String(column), QString());
}

// Checks what SQLite left unparsed after the first statement. "SELECT 1; ;" leaves " ;" and
// passes, while "SELECT 1; SELECT 2" leaves a second statement and fails, as does a comment after
// the semicolon. A null tail passes.
bool onlyBlanksOrSemicolons(const char* tail)
{
    for (; tail && *tail; ++tail)
        if (*tail != ';' && !QChar::isSpace(static_cast<uchar>(*tail))) return false;
    return true;
}

QString homeDeviceList() { return QDir::homePath() + QStringLiteral("/DeviceParamsConfig.plist"); }

} // namespace

struct ParamsManager::Impl {
    // Null means not open. The constructor sets it and the destructor closes it.
    sqlite3* db = nullptr;
};

ParamsManager& ParamsManager::manager()
{
    // Built on the first call, so the resource path must be resolvable by then.
    static ParamsManager shared(Paths::resourcePath(QStringLiteral("profile.db")));
    return shared;
}

ParamsManager::ParamsManager(const QString& databasePath) : d_(std::make_unique<Impl>())
{
    const QByteArray file = QFile::encodeName(databasePath);
    // Read-only mode does not create a missing file, so a wrong path fails here. A file that is
    // not a database can still open and fail only at its first query.
    if (sqlite3_open_v2(file.constData(), &d_->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        qCWarning(lcPresets) << "cannot open device database" << databasePath << ":"
                             << (d_->db ? sqlite3_errmsg(d_->db) : "out of memory");
        // SQLite usually hands out a handle even when opening fails, and it must be closed. The
        // message above is read first because it belongs to that handle; closing a null handle
        // does nothing.
        sqlite3_close(d_->db);
        d_->db = nullptr;
    }
}

ParamsManager::~ParamsManager()
{
    // The close succeeds because devicesForSQL() finalizes its statement before it returns; SQLite
    // refuses to close a connection with live statements.
    if (d_->db) sqlite3_close(d_->db);
}

bool ParamsManager::isOpen() const { return d_->db != nullptr; }

QVResult<QVariantList> ParamsManager::devicesForSQL(const QString& sql) const
{
    // A closed database counts as no rows, not as an error, which is why refrush() tests the
    // handle itself before it runs a query.
    if (!d_->db) return QVariantList();
    const QByteArray query = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Compiles the first statement only and points `tail` at the rest, inside `query`, which must
    // therefore stay alive until the tail is checked.
    if (sqlite3_prepare_v2(d_->db, query.constData(), int(query.size()), &stmt, &tail) != SQLITE_OK)
        return error(1, QStringLiteral("query does not compile: ") + QString::fromUtf8(sqlite3_errmsg(d_->db)));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(stmt, sqlite3_finalize);
    // Empty text or a lone comment compiles without error but gives no statement, hence the null
    // test. All three tests come before the first step, so a refused statement has not run.
    if (!stmt || !sqlite3_stmt_readonly(stmt) || !onlyBlanksOrSemicolons(tail))
        return error(2, QStringLiteral("not a single read-only query: ") + sql);

    const int count = sqlite3_column_count(stmt);
    // Finds a result column by its exact name, or gives -1. The query may thus select its columns
    // in any order or leave some out; an alias counts as the name.
    const auto indexOf = [&](const char* column) {
        for (int i = 0; i < count; ++i)
            if (qstrcmp(sqlite3_column_name(stmt, i), column) == 0) return i;
        return -1;
    };
    QVariantList rows;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantMap row;
        // Each row gets the full set of listed columns, whatever the query selected: a column that
        // is absent or NULL reads as 0 here and as an empty text below. Result columns outside the
        // two lists are dropped.
        for (const char* column : device_columns::kIntegerColumns) {
            const int i = indexOf(column);
            row.insert(QLatin1String(column), QVariant::fromValue<qlonglong>(i < 0 ? 0 : sqlite3_column_int64(stmt, i)));
        }
        for (const char* column : device_columns::kTextColumns) {
            const int i = indexOf(column);
            // SQLite owns this text and may free it at the next step, so it is copied into a
            // QString at once.
            const auto* value = i < 0 ? nullptr : reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row.insert(QLatin1String(column), value ? QString::fromUtf8(value) : QString(QLatin1String("")));
        }
        rows.append(row);
    }
    // The loop also ends on an error such as a damaged page. The rows read so far are then
    // discarded instead of passing for a full result.
    if (step != SQLITE_DONE) return error(3, QStringLiteral("query failed: ") + QString::fromUtf8(sqlite3_errmsg(d_->db)));
    return rows;
}

QVariantMap ParamsManager::itemForDeviceRow(const QVariantMap& row, const QString& typeName)
{
    // 0 and 1 both give "Mono", 2 gives "Stereo" and anything above, such as 6, gives "5.1
    // Channels". With 0 the name is still "Mono", but the item is marked as having no audio.
    const qint64 channel = qvdict::toInteger(row.value(QStringLiteral("channel")));
    const QString channelName = channel <= 1 ? QStringLiteral("Mono")
                                : channel == 2 ? QStringLiteral("Stereo")
                                               : QStringLiteral("5.1 Channels");
    const qint64 videoBitRate = qvdict::toInteger(row.value(QStringLiteral("video_bitrate")));
    // Duration, file size and video size are fixed at zero, not taken from the row. The other
    // numbers keep the unit of the table, unlike in convert(), and the plural keys copy the list
    // texts unparsed. A row with is_audio set gets 0 for video support.
    QVariantMap item{
        {QStringLiteral("kVideoParamsIDKey"), u64(row, "id")},
        {QStringLiteral("kVideoParamsTypeKey"), typeName},
        {QStringLiteral("kVideoParamsTitleKey"), text(row, "name")},
        {QStringLiteral("kVideoParamsAppSupportKey"), qvdict::toBool(row.value(QStringLiteral("app_support")))},
        {QStringLiteral("kVideoParamsDurationKey"), 0},
        {QStringLiteral("kVideoParamsFileSizeKey"), 0},
        {QStringLiteral("kVideoParamsFormatTypeKey"), text(row, "format_name")},
        {QStringLiteral("kVideoParamsSupportVideoKey"), qvdict::toBool(row.value(QStringLiteral("is_audio"))) ? 0 : 1},
        {QStringLiteral("kVideoParamsVideoFormartKey"), text(row, "video_codec_name")},
        {QStringLiteral("kVideoParamsVideoSizeKey"), QStringLiteral("{0, 0}")},
        {QStringLiteral("kVideoParams3DOutputKey"), u64(row, "3d_output")},
        {QStringLiteral("kVideoParams3DDepthKey"), u64(row, "3d_depth")},
        {QStringLiteral("kVideoParams3DSwitchLRKey"), u64(row, "3d_switch_LR")},
        {QStringLiteral("kVideoParamsKeepOriginFrameRateKey"), u64(row, "keep_ori_frame_rate")},
        {QStringLiteral("kVideoParamsFPSKey"), u64(row, "frame_rate")},
        {QStringLiteral("kVideoParamsVideoBitRateKey"), QVariant::fromValue<quint64>(videoBitRate < 0 ? 0 : videoBitRate)},
        {QStringLiteral("kVideoParamsSupportAudioKey"), channel != 0},
        {QStringLiteral("kVideoParamsAudioFormartKey"), text(row, "audio_codec_name")},
        {QStringLiteral("kVideoParamsNumberOfChannelKey"), u64(row, "channel")},
        {QStringLiteral("kVideoParamsAudioChannelKey"), channelName},
        {QStringLiteral("kVideoParamsSampleRateKey"), u64(row, "sample_rate")},
        {QStringLiteral("kVideoParamsAudioBitRateKey"), u64(row, "audio_bitrate")},
        {QStringLiteral("kVideoParamsVideoCodesKey"), text(row, "video_codecs")},
        {QStringLiteral("kVideoParamsResolutionsKey"), text(row, "resolutions")},
        {QStringLiteral("kVideoParamsFrameRatesKey"), text(row, "frame_rates")},
        {QStringLiteral("kVideoParamsVideoBitRatesKey"), text(row, "video_bitrates")},
        {QStringLiteral("kVideoParamsAudioCodesKey"), text(row, "audio_codecs")},
        {QStringLiteral("kVideoParamsSampleRatesKey"), text(row, "sample_rates")},
        {QStringLiteral("kVideoParamsAudioBitRatesKey"), text(row, "audio_bitrates")},
    };
    return item;
}

QVResult<QVariantList> ParamsManager::refrush(const QVariantList& groups) const
{
    // Without this test devicesForSQL() would report success with no rows, and every group would
    // come out empty.
    if (!d_->db) return error(4, QStringLiteral("the device database is not open"));
    QVariantList out;
    for (const QVariant& entry : groups) {
        // A copy of the group, so keys other than the items, "sql" among them, pass through
        // unchanged.
        QVariantMap group = qvdict::toDictionary(entry);
        const QString typeName = qvdict::toString(group.value(QLatin1String(kVideoTypeNameKey)));
        QString sql = qvdict::toString(group.value(QStringLiteral("sql")));
        // "\r\n" goes first so that it becomes one space, not two. On a single line a "--" comment
        // would swallow the rest of the query, so a group's SQL must not have one before its end.
        sql.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
        const QVResult<QVariantList> rows = devicesForSQL(sql);
        // The first failing group ends the whole refresh and the groups already filled are
        // dropped. A group without a query fails too, since empty text gives no statement.
        if (!rows.ok()) return rows.error();
        QVariantList items;
        for (const QVariant& row : rows.value()) items.append(itemForDeviceRow(row.toMap(), typeName));
        group.insert(QLatin1String(kVideoTypeItemsKey), items);
        out.append(group);
    }
    return out;
}

QVResult<void> ParamsManager::refrush() const
{
    // The input path is fixed to the resources, while the rows come from this instance's database,
    // which can be another file.
    const QVResult<QVariant> input = PropertyList::readFile(Paths::resourcePath(QStringLiteral("DeviceParamsConfig.plist")));
    if (!input.ok()) return input.error();
    const QVResult<QVariantList> groups = refrush(qvdict::toList(input.value()));
    if (!groups.ok()) return groups.error();
    return PropertyList::writeFile(homeDeviceList(), groups.value());
}

QVariantList ParamsManager::convert(const QVariantList& presets)
{
    QVariantList groups;
    QStringList types;
    for (const QVariant& entry : presets) {
        const QVariantMap in = qvdict::toDictionary(entry);
        const QString type = qvdict::toString(in.value(QStringLiteral("kVideoParamsTypeKey")));
        // `types` and `groups` grow together, so a position in one is the same position in the
        // other. Presets of types A, B, A give group A with two items and group B with one.
        qsizetype index = types.indexOf(type);
        if (index < 0) {
            types.append(type);
            groups.append(QVariantMap{{QLatin1String(kVideoTypeAppSupportKey), false},
                                      {QLatin1String(kVideoTypeDescKey), type},
                                      {QLatin1String(kVideoTypeNameKey), type},
                                      {QLatin1String(kVideoTypeIDKey), QString()},
                                      {QLatin1String(kVideoTypeImageKey), QString()},
                                      {QLatin1String(kVideoTypeItemsKey), QVariantList()}});
            index = groups.size() - 1;
        }
        const QVariant channelsIn = in.value(QStringLiteral("kVideoParamsAudioChannelsKey"));
        // Only a missing channel entry defaults to "Stereo"; a present one is kept as it is.
        const QString channelName = channelsIn.isValid() ? qvdict::toString(channelsIn) : QStringLiteral("Stereo");
        const qsizetype position = QStringList{QStringLiteral("Mono"), QStringLiteral("Stereo")}.indexOf(channelName);
        const qint64 audioKbps = qvdict::toInteger(in.value(QStringLiteral("kVideoParamsAudioBitRateKey")));
        const qint64 videoKbps = qvdict::toInteger(in.value(QStringLiteral("kVideoParamsVideoBitRateKey")));
        // Frame rate and video bit rate are multiplied by 1000, the audio bit rate is not: 30
        // gives 30000, video 1500 gives 1500000 and audio 128 stays 128. Negative bit rates become
        // 0.
        QVariantMap item{
            {QStringLiteral("kVideoParamsAudioBitRateKey"), QVariant::fromValue<quint64>(audioKbps < 0 ? 0 : audioKbps)},
            {QStringLiteral("kVideoParamsAudioChannelKey"), channelName},
            {QStringLiteral("kVideoParamsAudioFormartKey"),
             qvdict::toString(in.value(QStringLiteral("kVideoParamsAudioFormartKey"), QString()))},
            {QStringLiteral("kVideoParamsFPSKey"), 1000.0 * qvdict::toDouble(in.value(QStringLiteral("kVideoParamsFPSKey")))},
            {QStringLiteral("kVideoParamsIDKey"), in.value(QStringLiteral("kVideoParamsIDKey"), QString())},
            {QStringLiteral("kVideoParamsNumberOfChannelKey"),
             QVariant::fromValue<qlonglong>(position < 0 ? std::numeric_limits<qint64>::max() : position)},
            {QStringLiteral("kVideoParamsSupportAudioKey"), true},
            {QStringLiteral("kVideoParamsSupportVideoKey"), true},
            {QStringLiteral("kVideoParamsTypeKey"), type},
            {QStringLiteral("kVideoParamsVideoBitRateKey"),
             QVariant::fromValue<quint64>(videoKbps < 0 ? 0 : 1000ULL * static_cast<quint64>(videoKbps))},
            {QStringLiteral("kVideoParamsVideoFormartKey"),
             qvdict::toString(in.value(QStringLiteral("kVideoParamsVideoFormartKey"), QString()))},
            {QStringLiteral("kVideoParamsVideoSizeKey"), QStringLiteral("{0, 0}")},
        };
        // A missing sample rate leaves only that key out; the rest of the preset is kept.
        const QVariant sampleRate = in.value(QStringLiteral("kVideoParamsSampleRateKey"));
        if (sampleRate.isValid()) item.insert(QStringLiteral("kVideoParamsSampleRateKey"), sampleRate);
        // toMap() and toList() return copies, so the longer list has to be put back into the group
        // and the group back into `groups`; without both steps the item would be lost.
        QVariantMap group = groups.at(index).toMap();
        QVariantList items = group.value(QLatin1String(kVideoTypeItemsKey)).toList();
        items.append(item);
        group.insert(QLatin1String(kVideoTypeItemsKey), items);
        groups[index] = group;
    }
    return groups;
}

QVResult<void> ParamsManager::convert()
{
    const QVResult<QVariant> input = PropertyList::readFile(Paths::resourcePath(QStringLiteral("ConvertConfig.plist")));
    // An input that cannot be read counts as an empty list, and the file is still written, with no
    // groups.
    const QVariantList groups = input.ok() ? convert(qvdict::toList(input.value())) : QVariantList();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return PropertyList::writeFile(desktop + QStringLiteral("/ConvertConfig.plist"), groups);
}

QVariantList ParamsManager::allGroups()
{
    // The nested pair is a QStringList inside the QVariant, so a reader must check an entry's type
    // first: toString() on a list of two gives an empty text.
    QVariantList ids{QStringLiteral("2"), QStringList{QStringLiteral("62"), QStringLiteral("57")}};
    for (const char* id : {"13", "65", "4", "44", "6", "7", "5", "8", "64", "38", "66", "20", "37", "67", "68",
                           "36", "12", "19", "41", "42", "25", "22", "46", "47", "45", "11", "51", "49", "50", "1"})
        ids.append(QString::fromLatin1(id));
    return ids;
}
