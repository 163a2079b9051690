#include "foundation/QVError.h"

QVError QVError::make(const QString& domain, qint64 code, const QString& description)
{
    QVError e;
    e.domain = domain;
    e.code = code;
    if (!description.isEmpty()) e.userInfo.insert(QLatin1String(kQVLocalizedDescriptionKey), description);
    return e;
}

QString QVError::localizedDescription() const
{
    // The engine's errors carry their reason under "message" or "info" rather than the description key.
    for (const char* key : {kQVLocalizedDescriptionKey, "message", "info"}) {
        const QString text = userInfo.value(QLatin1String(key)).toString();
        if (!text.isEmpty()) return text;
    }
    return QStringLiteral("%1 %2").arg(domain).arg(code);
}
