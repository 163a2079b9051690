/*
 * Turns an advert's dictionary into typed fields and serves its texts in the interface language.
 * Filling goes key by key through helpers that accept a value only in a suitable type, so a
 * malformed entry leaves its field alone. Dates are kept both as text and as seconds since the
 * epoch. Titles, descriptions, picture addresses and link texts stay as maps by language name; a
 * read looks up the entry, falls back to English and keeps the result.
 */
#include "shell/campaign/AdvertModel.h"

#include <array>
#include <utility>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Tested in this order: the first prefix that matches wins.
constexpr std::array<std::pair<const char*, const char*>, 10> kLanguageKeys{{
    {"zh-Hans", "简中"},
    {"en", "English"},
    {"zh-Hant", "繁中"},
    {"fr", "French"},
    {"de", "German"},
    {"it", "Italian"},
    {"ja", "Japanese"},
    {"pt", "Portuguese"},
    {"es", "Spanish"},
    {"ko", "Korean"},
}};

// The result tells the caller whether the field was written; a number or null is refused, not
// converted.
bool takeString(const QVariant& value, QString& field)
{
    if (value.typeId() != QMetaType::QString) return false;
    field = value.toString();
    return true;
}

// Accepts the forms a number may arrive in. A double loses its fraction (3.9 gives 3), the text "
// 42 " gives 42, and "4.5" or "abc" leaves the field as it was.
void takeInteger(const QVariant& value, qint64& field)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        field = value.toLongLong();
        return;
    case QMetaType::Double:
        field = static_cast<qint64>(value.toDouble());
        return;
    case QMetaType::QString: {
        bool ok = false;
        const qint64 v = value.toString().trimmed().toLongLong(&ok);
        if (ok) field = v;
        return;
    }
    default:
        return;
    }
}

void takeMap(const QVariant& value, QVariantMap& field)
{
    if (value.typeId() == QMetaType::QVariantMap) field = value.toMap();
}

} // namespace

AdvertModel AdvertModel::modelWithDict(const QVariantMap& dict)
{
    AdvertModel model;
    model.initWithDict(dict);
    return model;
}

// Keys that are absent or unknown change nothing, so fields keep the values they had before the
// call.
void AdvertModel::initWithDict(const QVariantMap& dict)
{
    // Records the language in force at filling, which later reads compare against.
    preLanguage = currentLanguage();
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant& v = it.value();
        QString text;
        // The two dates go through their setters, not straight into the fields, so that the
        // seconds are computed along with the text.
        if (key == QLatin1String("id")) takeInteger(v, myId);
        else if (key == QLatin1String("start_at")) { if (takeString(v, text)) setStart_at(text); }
        else if (key == QLatin1String("end_at")) { if (takeString(v, text)) setEnd_at(text); }
        else if (key == QLatin1String("status")) takeInteger(v, status);
        else if (key == QLatin1String("style_name")) takeString(v, style_name);
        else if (key == QLatin1String("app_type")) takeInteger(v, app_type);
        else if (key == QLatin1String("app_type_cate")) takeString(v, app_type_cate);
        else if (key == QLatin1String("link_url")) takeString(v, link_url);
        else if (key == QLatin1String("title")) takeMap(v, titleMap);
        else if (key == QLatin1String("description")) takeMap(v, despMap);
        else if (key == QLatin1String("image_url")) takeMap(v, imageUrlMap);
        else if (key == QLatin1String("link_text")) takeMap(v, linkTextMap);
        else if (key == QLatin1String("created_at")) takeString(v, created_at);
        else if (key == QLatin1String("updated_at")) takeString(v, updated_at);
        else if (key == QLatin1String("dimension")) takeString(v, dimension);
        else if (key == QLatin1String("slug")) takeString(v, slug);
        else if (key == QLatin1String("extra_info")) takeString(v, extra_info);
        else if (key == QLatin1String("style_url")) takeString(v, style_url);
        else if (key == QLatin1String("display_type")) takeInteger(v, display_type);
        else if (key == QLatin1String("style_id")) takeInteger(v, style_id);
        else if (key == QLatin1String("platform")) takeInteger(v, platform);
        else if (key == QLatin1String("total_hits")) takeInteger(v, total_hits);
    }
}

void AdvertModel::setStart_at(const QString& text)
{
    start_at = text;
    startTime = parseDate(text);
}

void AdvertModel::setEnd_at(const QString& text)
{
    end_at = text;
    endTime = parseDate(text);
}

double AdvertModel::parseDate(const QString& text)
{
    // One or two digits are accepted for each part but the year, and a single space must separate
    // date and time; a "T" or a zone suffix does not match.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2}) (\\d{1,2}):(\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return 0;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only, so month 13 or hour 24 gets this far and is refused here.
    if (!date.isValid() || !time.isValid()) return 0;
    // The text carries no zone and is read as local time, so it names different instants on
    // machines in different zones.
    const QDateTime at(date, time, QTimeZone::systemTimeZone());
    // Zero stands for a date that could not be read, as in the returns above.
    return at.isValid() ? static_cast<double>(at.toSecsSinceEpoch()) : 0;
}

// This and the three readers below are not const, since a read may fill the kept text.
QString AdvertModel::qx_title()
{
    return valueFor(qxTitle_, titleMap);
}

QString AdvertModel::desp()
{
    return valueFor(desp_, despMap);
}

QString AdvertModel::imageUrl()
{
    return valueFor(imageUrl_, imageUrlMap);
}

QString AdvertModel::linkText()
{
    return valueFor(linkText_, linkTextMap);
}

QString AdvertModel::valueFor(std::optional<QString>& kept, const QVariantMap& map)
{
    // A null kept value counts as absent, so a language without a value asks again on the next read.
    if (!kept || kept->isNull() || languageChanged()) kept = findDataWithSourceDataMap(map);
    // kept holds a value by now: an absent one makes the condition true, and the lookup assigns a
    // string, possibly a null one.
    return *kept;
}

// The codes do not map to themselves: "1" gives 3, "2" gives 1 and "3" gives 2, with 0 for
// anything else. The comparison is on text, and initWithDict does not take a numeric
// app_type_cate.
quint64 AdvertModel::userType() const
{
    if (app_type_cate == QLatin1String("1")) return 3;
    if (app_type_cate == QLatin1String("2")) return 1;
    if (app_type_cate == QLatin1String("3")) return 2;
    return 0;
}

QString AdvertModel::currentLanguage()
{
    // value(0) gives an empty string when the locale lists no languages, where indexing would be
    // out of range.
    return QLocale().uiLanguages().value(0);
}

// Matching by prefix lets regional tags through: "en-GB" gives "English" and "zh-Hant-TW" gives
// "繁中". A language outside the table gives an empty key.
QString AdvertModel::languageKey(const QString& language)
{
    for (const auto& [prefix, key] : kLanguageKeys)
        if (language.startsWith(QLatin1String(prefix))) return QString::fromUtf8(key);
    return {};
}

bool AdvertModel::languageChanged()
{
    const QString language = currentLanguage();
    if (language == preLanguage) return false;
    preLanguage = language;
    return true;
}

// Tries the current language, then English. For "fr-FR", a map with only "English" gives the
// English text, and so does one whose "French" entry is empty or not a string.
QString AdvertModel::findDataWithSourceDataMap(const QVariantMap& map) const
{
    if (map.isEmpty()) return {};
    const auto text = [&map](const QString& key) {
        const QVariant v = map.value(key);
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    const QString key = languageKey(currentLanguage());
    if (!key.isEmpty()) {
        const QString value = text(key);
        if (!value.isEmpty()) return value;
    }
    // The last resort may itself be missing; the result is then a null string.
    return text(QStringLiteral("English"));
}
