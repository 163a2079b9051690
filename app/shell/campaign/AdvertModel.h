#pragma once

#include <optional>

#include <QString>
#include <QVariantMap>

// One advert of the content service's list, read from its JSON object. Texts and the image address exist once
// per language (maps keyed by language names such as "English"); the value for the current language is worked
// out on first read and kept until the language changes. A plain value; whoever holds it owns it. Made on the
// request's worker, then read on the main thread only.
class AdvertModel {
public:
    AdvertModel() = default;
    static AdvertModel modelWithDict(const QVariantMap& dict);
    void initWithDict(const QVariantMap& dict);

    qint64 myId = 0;
    QString start_at;
    QString end_at;
    double startTime = 0; // seconds since 1970; 0 when start_at is absent or does not parse
    double endTime = 0;   // seconds since 1970; 0 means no end
    qint64 status = 0;    // 0 = inactive
    QString style_name;
    qint64 app_type = 0;
    QString app_type_cate;
    QString link_url;
    QVariantMap titleMap;
    QVariantMap despMap;
    QVariantMap imageUrlMap;
    QVariantMap linkTextMap;
    // Stored; nothing reads them.
    QString created_at, updated_at, dimension, slug, extra_info, style_url;
    qint64 display_type = 0, style_id = 0, platform = 0, total_hits = 0;

    void setStart_at(const QString& text);
    void setEnd_at(const QString& text);

    // The value of each map for the current language (null when there is none).
    QString qx_title();
    QString desp();
    QString imageUrl();
    QString linkText();
    void setQx_title(const QString& v) { qxTitle_ = v; }
    void setDesp(const QString& v) { desp_ = v; }
    void setImageUrl(const QString& v) { imageUrl_ = v; }
    void setLinkText(const QString& v) { linkText_ = v; }

    // 3, 1 and 2 for the audience categories "1", "2" and "3"; 0 for anything else.
    quint64 userType() const;

    // The first of the user's interface languages as a BCP 47 tag ("en-GB", "zh-Hans-CN"), from the default
    // locale.
    static QString currentLanguage();
    // The map key for a language tag ("pt-BR" gives "Portuguese"); empty for a language without one.
    static QString languageKey(const QString& language);
    // Whether the current language differs from the one remembered (and remembers it).
    bool languageChanged();
    // The map's value for the current language, else its "English" value; null when neither is a non-empty text.
    QString findDataWithSourceDataMap(const QVariantMap& map) const;

    QString preLanguage;

    // "yyyy-MM-dd HH:mm:ss" (single-digit fields accepted) in the local time zone, read without the user's
    // locale; seconds since 1970, or 0 when the text does not parse.
    static double parseDate(const QString& text);

private:
    QString valueFor(std::optional<QString>& kept, const QVariantMap& map);

    std::optional<QString> qxTitle_;
    std::optional<QString> desp_;
    std::optional<QString> imageUrl_;
    std::optional<QString> linkText_;
};
