/*
 * Converts between QVariant trees and property-list bytes through libplist nodes, and wraps file
 * access around that conversion. Reading runs from readFile to fromData, which parses the bytes
 * and has fromNode copy the nodes into variants. Writing runs from writeFile to toData, where
 * toNode and toDict build the nodes before they are serialized. Both recursions count depth from 0
 * at the root and share one limit. A failed conversion ends in a QVError, so writeFile hands bytes
 * to the file writer only after the whole value was converted.
 */
#include "foundation/PropertyList.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <locale.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QLoggingCategory>
#include <QStringList>
#include <QTimeZone>

#include <plist/plist.h>

#include "foundation/FilePlacement.h"
#include "foundation/LatestFileWriter.h"

Q_LOGGING_CATEGORY(lcPlist, "quellix.plist")

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateOffset = 978307200;
// Nesting deeper than this is refused; a stored file never needs it and a hostile one cannot blow the stack.
constexpr int kMaxDepth = 512;

// plist_free takes a node's children with it, so dropping a half-built container also releases
// what was already attached to it.
struct PlistDeleter {
    void operator()(plist_t p) const
    {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist reads and writes XML reals with the C library's locale functions: the calling thread uses the C
// locale for the length of the scope, so a decimal-comma locale neither misreads nor miswrites them.
class CLocaleScope {
public:
    // The handle is made once, shared by all threads and kept for the life of the process.
    // uselocale affects only the calling thread and returns the handle it replaces. If newlocale
    // fails, the thread keeps its own locale.
    CLocaleScope()
    {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (c) previous_ = ::uselocale(c);
    }
    ~CLocaleScope()
    {
        if (previous_) ::uselocale(previous_);
    }
    // A copy would restore the old locale a second time, possibly in the middle of another scope.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    // Null while nothing was switched, which tells the destructor to leave the thread's locale
    // alone.
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// What made a value unstorable; the first one found wins.
struct StoreError {
    QString what;
    // An empty text stands for "no error", so callers must pass a non-empty one.
    void set(const QString& text)
    {
        if (what.isEmpty()) what = text;
    }
};

// Declared ahead because toDict and toNode call each other. A null result has two meanings: with
// error.what empty the value is to be left out, otherwise the whole conversion has failed, so
// callers test error first. A returned node belongs to the caller.
plist_t toNode(const QVariant& v, int depth, StoreError& error);

plist_t toDict(const QVariantMap& map, int depth, StoreError& error)
{
    PlistPtr dict(plist_new_dict());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        plist_t child = toNode(it.value(), depth + 1, error);
        // child is null on failure, and PlistPtr frees the dictionary with the entries added so
        // far.
        if (!error.what.isEmpty()) return nullptr;
        // The dictionary takes ownership of child, so it must not be freed here.
        if (child) plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child);
    }
    return dict.release();
}

// The date as the format's whole seconds (signed 32-bit) and microseconds from the reference date.
bool toPlistDate(const QDateTime& dt, int32_t& sec, int32_t& usec)
{
    if (!dt.isValid()) return false;
    const qint64 ms = dt.toMSecsSinceEpoch() - kReferenceDateOffset * 1000;
    // Integer division truncates toward zero, so negative values are rounded down by hand to keep
    // the microseconds non-negative. For ms = -1500, s = -((1500 + 999) / 1000) = -2, and the
    // remainder is (-1500 + 2000) * 1000 = 500000 microseconds.
    const qint64 s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); // floor
    // Checked while s is still 64-bit; after the cast an out-of-range date would have become a
    // different one.
    if (s < std::numeric_limits<int32_t>::min() || s > std::numeric_limits<int32_t>::max()) return false;
    sec = static_cast<int32_t>(s);
    usec = static_cast<int32_t>((ms - s * 1000) * 1000);
    return true;
}

plist_t toNode(const QVariant& v, int depth, StoreError& error)
{
    // Tested before the depth, so a null nested too deep is left out rather than refused.
    if (!v.isValid() || v.isNull()) return nullptr;
    // The root has depth 0, so a value at depth 512 is still stored and one at 513 fails.
    if (depth > kMaxDepth) {
        error.set(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
        return nullptr;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
        // A negative number passes as its two's complement bits: -1 becomes 18446744073709551615,
        // and the signed cast in fromNode turns it back into -1.
        return plist_new_uint(static_cast<uint64_t>(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        return plist_new_uint(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), static_cast<uint64_t>(b.size()));
    }
    case QMetaType::QDateTime: {
        int32_t sec = 0, usec = 0;
        if (!toPlistDate(v.toDateTime(), sec, usec)) {
            error.set(QStringLiteral("date %1 cannot be stored (1932-12-13T20:45:52Z to 2069-01-19T03:14:07Z only)")
                          .arg(v.toDateTime().toString(Qt::ISODate)));
            return nullptr;
        }
        return plist_new_date(sec, usec);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        // toList also turns a QStringList into variants, so both types share this path.
        for (const QVariant& item : v.toList()) {
            plist_t child = toNode(item, depth + 1, error);
            if (!error.what.isEmpty()) return nullptr;
            if (child) plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    case QMetaType::QVariantMap:
        return toDict(v.toMap(), depth, error);
    case QMetaType::QVariantHash: {
        // Going through a map gives a fixed, sorted key order, which a hash does not promise.
        QVariantMap map;
        const QVariantHash hash = v.toHash();
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) map.insert(it.key(), it.value());
        return toDict(map, depth, error);
    }
    default:
        // Strings arrive here, and so do other types with a text form, such as QUrl; those read
        // back as plain strings.
        if (v.canConvert<QString>()) return plist_new_string(v.toString().toUtf8().constData());
        qCWarning(lcPlist) << "value of type" << v.typeName() << "cannot be stored; left out";
        return nullptr;
    }
}

// Sets out only on success: containers are built in locals first, and one unreadable child fails
// every level above it. The nodes stay owned by the tree.
bool fromNode(plist_t node, int depth, QVariant& out)
{
    if (!node || depth > kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = bool(b);
        return true;
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Integers are signed 64-bit in the format.
        out = QVariant::fromValue<qlonglong>(static_cast<qint64>(u));
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = d;
        return true;
    }
    case PLIST_STRING: {
        // By pointer and length: plist_get_string_val asserts on a string holding a NUL byte.
        uint64_t len = 0;
        // p points into the node, so the text is copied and p is not freed, unlike the buffers in
        // the key and data cases.
        const char* p = plist_get_string_ptr(node, &len);
        out = p ? QString::fromUtf8(p, static_cast<qsizetype>(len)) : QString();
        return true;
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        out = QString::fromUtf8(s ? s : "");
        free(s);
        return true;
    }
    case PLIST_DATA: {
        char* data = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &data, &len);
        out = QByteArray(data ? data : "", static_cast<qsizetype>(data ? len : 0));
        free(data);
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Reverses toPlistDate, dropping anything below a millisecond: sec = -2 and usec = 500000
        // give -2000 + 500 = -1500 ms from the reference date.
        const qint64 ms = (static_cast<qint64>(sec) + kReferenceDateOffset) * 1000 + usec / 1000;
        out = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        return true;
    }
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        // The wrapping dictionary keeps a UID distinguishable from a plain integer.
        out = QVariantMap{{QStringLiteral("CF$UID"), QVariant::fromValue<qlonglong>(static_cast<qint64>(uid))}};
        return true;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        // The cap of 1048576 limits only the memory reserved up front; a longer array still grows
        // through append.
        list.reserve(static_cast<qsizetype>(std::min<uint32_t>(n, 1u << 20)));
        for (uint32_t i = 0; i < n; ++i) {
            QVariant item;
            if (!fromNode(plist_array_get_item(node, i), depth + 1, item)) return false;
            list.append(item);
        }
        out = list;
        return true;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) {
            out = map;
            return true;
        }
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            // A null val marks the end. Each key is allocated by libplist and has to be freed on
            // every way out of the loop.
            if (!val) {
                free(key);
                break;
            }
            QVariant item;
            if (!fromNode(val, depth + 1, item)) {
                free(key);
                ok = false;
                break;
            }
            // If a key comes twice, the later value replaces the earlier one.
            map.insert(QString::fromUtf8(key ? key : ""), item);
            free(key);
        }
        // ok carries a failure out of the loop so that the iterator is freed before returning.
        free(it);
        if (!ok) return false;
        out = map;
        return true;
    }
    default:
        return false;
    }
}

// Code 1 covers empty, oversized, unrecognized and damaged input alike; only the description tells
// them apart.
QVError parseError(const QString& what)
{
    return QVError::make(QLatin1String(kPropertyListErrorDomain), 1, what);
}

QVError storeError(const QString& what)
{
    qCWarning(lcPlist) << "cannot store:" << what;
    return QVError::make(QLatin1String(kPropertyListErrorDomain), 5, what);
}

} // namespace

QVResult<QVariant> PropertyList::fromData(const QByteArray& data)
{
    if (data.isEmpty()) return parseError(QStringLiteral("empty property list"));
    // This limit also keeps the size within 32 bits, so the cast for plist_from_memory cannot cut
    // it.
    if (data.size() > kMaxFileSize) return parseError(QStringLiteral("property list too large"));
    plist_t root = nullptr;
    const CLocaleScope cLocale;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
    PlistPtr holder(root);
    if (!root) return parseError(QStringLiteral("not a property list"));
    QVariant out;
    if (!fromNode(root, 0, out)) return parseError(QStringLiteral("damaged property list"));
    return out;
}

QVResult<QByteArray> PropertyList::toData(const QVariant& value, PropertyListFormat format)
{
    StoreError error;
    PlistPtr root(toNode(value, 0, error));
    // Tested before root, which is null after a failure too; a null root without an error means
    // the value itself was left out.
    if (!error.what.isEmpty()) return storeError(error.what);
    if (!root)
        return storeError(QStringLiteral("a root value of type %1 cannot be stored")
                              .arg(QString::fromLatin1(value.isValid() ? value.typeName() : "none")));
    char* buf = nullptr;
    uint32_t len = 0;
    QByteArray out;
    // Only XML writes reals as text, so only this branch needs the C locale.
    if (format == PropertyListFormat::XML) {
        const CLocaleScope cLocale;
        plist_to_xml(root.get(), &buf, &len);
        out = QByteArray(buf, static_cast<qsizetype>(len));
        plist_to_xml_free(buf);
    } else {
        plist_to_bin(root.get(), &buf, &len);
        out = QByteArray(buf, static_cast<qsizetype>(len));
        plist_to_bin_free(buf);
    }
    return out;
}

QVResult<QVariant> PropertyList::readFile(const QString& path)
{
    QFile f(path);
    if (!f.exists()) return QVError::make(QLatin1String(kPropertyListErrorDomain), 2, QStringLiteral("no such file"));
    // Checked before reading, so an oversized file is not loaded into memory first.
    if (f.size() > kMaxFileSize) return parseError(QStringLiteral("property list too large"));
    if (!f.open(QIODevice::ReadOnly))
        return QVError::make(QLatin1String(kPropertyListErrorDomain), 3, f.errorString());
    const QByteArray data = f.readAll();
    auto result = fromData(data);
    // Logged here because fromData does not know the path.
    if (!result) qCWarning(lcPlist) << "cannot read" << path << ":" << result.error().localizedDescription();
    return result;
}

QVResult<void> PropertyList::writeFile(const QString& path, const QVariant& value, PropertyListFormat format)
{
    const auto data = toData(value, format);
    if (!data) return data.error(); // the stored file stays as it was
    QString why;
    // In order with the writes queued for the same file: an older queued one never lands over this one.
    if (LatestFileWriter::shared().writeNow(path, data.value(), &why)) return {};
    qCWarning(lcPlist) << "cannot write" << path << ":" << why;
    return QVError::make(QLatin1String(kPropertyListErrorDomain), 4, why);
}

QString PropertyList::setAside(const QString& path)
{
    // An earlier set-aside copy is the user's too: the next free name is taken, never one that exists.
    QString bad = path + QStringLiteral(".bad");
    // exists() follows links and is false for a dangling one, hence the separate isSymLink test.
    // With ".bad" and ".bad-1" taken, the loop stops at ".bad-2".
    for (int n = 1; (QFileInfo::exists(bad) || QFileInfo(bad).isSymLink()) && n < 10000; ++n)
        bad = path + QStringLiteral(".bad-%1").arg(n);
    // The name can still be taken here once the numbers up to 9999 are used up. QFile::rename does
    // not overwrite an existing file either.
    if (QFileInfo::exists(bad) || !QFile::rename(path, bad)) {
        qCWarning(lcPlist) << "cannot set aside" << path;
        return {};
    }
    return bad;
}
