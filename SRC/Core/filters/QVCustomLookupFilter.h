#pragma once

#include <QString>

#include "filters/QVEffectFilterKind.h"

// The custom lookup effect clip (filter type 46): a lookup table picture chosen by path (the engine's
// "lookup_Basalt" at init) and an intensity, handed to its QVMetalImageLookupFilter on every request, which
// loads the picture. Threads as QVEffectFilterKind.
class QVCustomLookupFilter : public QVEffectFilterKind {
public:
    static std::shared_ptr<QVCustomLookupFilter> create() { return QVSource::create<QVCustomLookupFilter>(); }

    std::shared_ptr<QVMetalImageOutput> metalLookupFilter() const { return kindNode(); }
    QString wannaLookUpPath() const { return wannaLookUpPath_.get(); }
    void setWannaLookUpPath(const QString& v) { wannaLookUpPath_.set(v); }

    // "lightness" (-1..1), whose current value is always 0.
    QVariantList customParameters() const override { return {parameterDescription("lightness", -1, 1, 0)}; }
    // Adds "wannaLookUpPath" (a path under the home folder written with a leading "~") and "intensity".
    QVariantMap filterParameter() const override;
    QVFilterNodeValues nodeValues() const override;
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageLookupFilter"); }

    // The path of a stored "wannaLookUpPath": a leading "~" is the home folder; a path that names no readable
    // picture file is replaced by the resource of the same file name, or by none.
    static QString resolvedLookUpPath(const QString& stored);

protected:
    void setup() override;
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    void copyFieldsTo(QVSource& copy) const override;
    // Reads "wannaLookUpPath" (resolvedLookUpPath) and "intensity", where 0 or none reads 1.0.
    void readFilterParameter(const QVariantMap& d) override;

private:
    QVGuarded<QString> wannaLookUpPath_;
};
