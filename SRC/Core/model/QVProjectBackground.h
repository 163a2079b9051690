#pragma once

#include <memory>

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include "model/QVDictionaryValues.h"
#include "model/detail/QVGuarded.h"

// What the composed picture shows behind the tracks: a colour, or (type 2) the image stored in the project
// folder as "kPreviewBackgroundImage". Owned by its project; written on the main thread, read by the render
// pipeline from its queue (guarded fields).
class QVProjectBackground {
public:
    static inline const QString kBackgroundImageName = QStringLiteral("kPreviewBackgroundImage");

    QVProjectBackground(); // the defaults: colour type 0, the clear colour, blur 0
    explicit QVProjectBackground(qvdict::Bare) {}
    static std::shared_ptr<QVProjectBackground> create() { return std::make_shared<QVProjectBackground>(); }
    // Starts from the bare record (no colour); each key present is applied.
    static std::shared_ptr<QVProjectBackground> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    // Type, colour and blur; no project folder; the image file is not touched.
    std::shared_ptr<QVProjectBackground> copy() const;

    // 2 shows the image, any other value the colour.
    qint64 backgroundType() const { return backgroundType_.get(); }
    void setBackgroundType(qint64 v) { backgroundType_.set(v); }
    QColor color() const { return color_.get(); }
    void setColor(const QColor& v) { color_.set(v); }
    double blur() const { return blur_.get(); }
    void setBlur(double v) { blur_.set(v); }
    // Always "kPreviewBackgroundImage", whatever was stored or set.
    QString backgroundImageName() const { return kBackgroundImageName; }
    void setBackgroundImageName(const QString&) {}
    QString projectPath() const { return projectPath_.get(); }
    void setProjectPath(const QString& v) { projectPath_.set(v); }

    // The image file of the project folder; a null image when the folder or the file is missing.
    QImage image() const;
    // saveImage: replaces the image file (a null image removes it). Returns whether the folder now holds
    // what was asked.
    bool setImage(const QImage& image) { return saveImage(image); }
    bool saveImage(const QImage& image);

private:
    QString imagePath() const;

    QVGuarded<qint64> backgroundType_;
    QVGuarded<QColor> color_;
    QVGuarded<double> blur_;
    QVGuarded<QString> projectPath_;
};
