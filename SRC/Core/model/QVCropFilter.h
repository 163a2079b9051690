#pragma once

#include <QRectF>

#include "model/QVFilterSource.h"
#include "model/detail/QVFinite.h"

// The crop of a clip's picture: type 0 means no crop; the rectangle is in picture units (the default
// {0, 0, 1, 1} is the whole picture) and is stored unchanged; a rectangle that is not finite is refused. Owned
// by the clip's picture settings.
class QVCropFilter : public QVFilterSource {
public:
    static std::shared_ptr<QVCropFilter> create() { return QVSource::create<QVCropFilter>(); }

    qint32 cropType() const { return cropType_.get(); }
    void setCropType(qint32 v) { cropType_.set(v); }
    QRectF cropRect() const { return cropRect_.get(); }
    void setCropRect(const QRectF& v) { qvfinite::setIfFinite(cropRect_, v); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    void copyFieldsTo(QVSource& copy) const override
    {
        QVFilterSource::copyFieldsTo(copy);
        auto& c = static_cast<QVCropFilter&>(copy);
        c.setCropType(cropType());
        c.setCropRect(cropRect());
    }

private:
    QVGuarded<qint32> cropType_;
    QVGuarded<QRectF> cropRect_{QRectF(0, 0, 1, 1)};
};
