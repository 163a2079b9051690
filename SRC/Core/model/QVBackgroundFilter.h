#pragma once

#include <QColor>
#include <QImage>

#include "model/QVFilterSource.h"

// The fill behind a clip's picture: a colour or a blurred copy of the picture. Owned by the clip's picture
// settings; the project sets its blur radius when its background changes.
class QVBackgroundFilter : public QVFilterSource {
public:
    static std::shared_ptr<QVBackgroundFilter> create() { return QVSource::create<QVBackgroundFilter>(); }

    // The clear colour after init.
    QColor color() const { return color_.get(); }
    void setColor(const QColor& v) { color_.set(v); }
    // 0 for none.
    double blurRadius() const { return blurRadius_.get(); }
    void setBlurRadius(double v) { blurRadius_.set(v); }
    bool enableBackGround() const { return enableBackGround_.get(); }
    void setEnableBackGround(bool v) { enableBackGround_.set(v); }
    QImage image() const { return image_.get(); }
    void setImage(const QImage& v) { image_.set(v); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    void copyFieldsTo(QVSource& copy) const override
    {
        QVFilterSource::copyFieldsTo(copy);
        auto& c = static_cast<QVBackgroundFilter&>(copy);
        c.setColor(color());
        c.setBlurRadius(blurRadius());
        c.setEnableBackGround(enableBackGround());
        c.setImage(image());
    }

private:
    QVGuarded<QColor> color_{QColor(0, 0, 0, 0)};
    QVGuarded<double> blurRadius_;
    QVGuarded<bool> enableBackGround_;
    QVGuarded<QImage> image_;
};
