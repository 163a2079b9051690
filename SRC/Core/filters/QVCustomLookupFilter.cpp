/*
 * Keeps a lookup picture's path and an intensity, and converts them between the live filter, its
 * stored dictionary and the node's values. Saving shortens the home folder to "~"; reading expands
 * it and falls back to a bundled picture when the file can't be read.
 */
#include "filters/QVCustomLookupFilter.h"

#include <QDir>
#include <QFileInfo>

#include "filters/QVEngineBundle.h"
#include "filters/detail/EffectClipKeys.h"
#include "filters/detail/EngineBundleNames.h"
#include "model/QVDictionaryValues.h"

namespace {

QString abbreviatedWithTilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QLatin1String("/")) return path;
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString expandedTilde(const QString& path)
{
    if (path == QLatin1String("~")) return QDir::homePath();
    // Drops only the "~", so the slash after it joins the home folder to the rest.
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

void QVCustomLookupFilter::setup()
{
    QVEffectFilterKind::setup();
    setWannaLookUpPath(QVEngineBundle::lookupImagePath(QLatin1String(engine_bundle::kDefaultLookupName)));
    setIntensity(1.0f);
}

QString QVCustomLookupFilter::resolvedLookUpPath(const QString& stored)
{
    const QString path = expandedTilde(stored);
    if (QVEngineBundle::isReadableImage(path)) return path;
    // Only the last part of the path is searched for: /old/pics/look.png is looked up as look.png.
    // An empty path ends up empty here too.
    return QVEngineBundle::pathForResourceNamed(QFileInfo(path).fileName());
}

QVariantMap QVCustomLookupFilter::filterParameter() const
{
    using namespace effect_keys;
    QVariantMap d = QVFilterSource::filterParameter();
    qvdict::insertText(d, kWannaLookUpPath, abbreviatedWithTilde(wannaLookUpPath()));
    d.insert(kIntensity, qvdict::floatNumber(intensity()));
    return d;
}

void QVCustomLookupFilter::readFilterParameter(const QVariantMap& d)
{
    using namespace effect_keys;
    setWannaLookUpPath(resolvedLookUpPath(qvdict::stringValue(d, kWannaLookUpPath)));
    const float stored = float(qvdict::floatValue(d, kIntensity));
    setIntensity(stored == 0 ? 1.0f : stored);
}

QVFilterNodeValues QVCustomLookupFilter::nodeValues() const
{
    using namespace effect_keys;
    return {{kLoogupImagePath, wannaLookUpPath()}, {kIntensity, intensity()}};
}

void QVCustomLookupFilter::copyFieldsTo(QVSource& copy) const
{
    QVEffectFilterKind::copyFieldsTo(copy);
    // The cast is unchecked: copy must be an object of this class, as makeInstance creates.
    auto& c = static_cast<QVCustomLookupFilter&>(copy);
    c.setWannaLookUpPath(wannaLookUpPath());
    c.setIntensity(intensity());
}
