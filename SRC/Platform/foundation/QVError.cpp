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
    const QString text = userInfo.value(QLatin1String(kQVLocalizedDescriptionKey)).toString();
    return text.isEmpty() ? QStringLiteral("%1 %2").arg(domain).arg(code) : text;
}
