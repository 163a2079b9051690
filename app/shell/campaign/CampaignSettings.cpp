/*
 * Reads the campaign addresses from the user defaults and decides which links may be used. The
 * defaults are read again on each call, so a changed setting counts from the next check.
 * Server-sent links are held against the host list, while page settings only need to be https.
 */
#include "shell/campaign/CampaignSettings.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include "foundation/UserDefaults.h"

Q_LOGGING_CATEGORY(lcCampaignSettings, "quellix.shell.campaign")

QString CampaignSettings::stringSetting(const char* key)
{
    return UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(key)).trimmed();
}

QString CampaignSettings::advertBaseAddress()
{
    // Callers append a path that starts with a slash, so trailing ones are cut here.
    QString base = stringSetting(kAdvertBaseAddressKey);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QStringList CampaignSettings::allowedHosts()
{
    // Read as a raw object because the setting may be a list or one text; "a.example, B.example"
    // gives a.example and b.example.
    const QVariant value = UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(kAdvertAllowedHostsKey));
    QStringList raw;
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        raw = value.toStringList();
    else
        raw = value.toString().split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    QStringList hosts;
    for (const QString& h : raw) {
        const QString host = h.trimmed().toLower();
        if (!host.isEmpty()) hosts << host;
    }
    return hosts;
}

bool CampaignSettings::isAllowedServerLink(const QUrl& url)
{
    // An address with a user name or password is refused even when its host is allowed.
    if (!url.isValid() || url.isRelative() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (host.isEmpty()) return false;
    if (scheme == QLatin1String("http")) {
        if (host != QLatin1String("127.0.0.1")) return false;
    } else if (scheme != QLatin1String("https")) {
        return false;
    }
    // Whole names are compared: a subdomain of a listed host does not match, the port plays no
    // part, and an empty list allows nothing.
    return allowedHosts().contains(host);
}

QUrl CampaignSettings::httpsPage(const QString& text)
{
    // An unset page is normal and returns before the warning below.
    if (text.isEmpty()) return {};
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty())
        return url;
    qCWarning(lcCampaignSettings) << "a page setting that is not an https address is not opened";
    return {};
}
