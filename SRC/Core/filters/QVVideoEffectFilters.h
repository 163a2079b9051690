/*
 * Gives five effect clips one way to animate: the progress arrives through
 * updateVideoEffectAspectRatio, is kept as the clip's aspect ratio, and leaves through nodeValues.
 * The derived classes differ only in the node class they name, the accessor they offer and the
 * type they create.
 */
#pragma once

#include "filters/QVEffectFilterKind.h"

// The video-effect clips (filter types 47 to 51): their progress (0..1, the filter's aspectRatio, 0 at init)
// is written by the chain builder every frame and pushed into the effect's node on every request. Threads as
// QVEffectFilterKind.
class QVVideoEffectFilter : public QVEffectFilterKind {
public:
    // Stores the progress as given, with no clamp at this point; it goes out when nodeValues is
    // next called.
    void updateVideoEffectAspectRatio(float aspectRatio) override { setAspectRatio(aspectRatio); }
    QVFilterNodeValues nodeValues() const override;

protected:
    void setup() override;
};

// Type 47, "Wipe Down".
class QVVideoEffectFilterOpening01 : public QVVideoEffectFilter {
public:
    static std::shared_ptr<QVVideoEffectFilterOpening01> create() { return QVSource::create<QVVideoEffectFilterOpening01>(); }
    std::shared_ptr<QVMetalImageOutput> opening01() const { return kindNode(); }
    // This text ties the clip to its node class, so renaming that class means changing it here
    // too.
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageOpening01"); }

protected:
    // Has to create this same class, or a copy would name a different node.
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
};

// Type 48, "Wipe Right".
class QVVideoEffectFilterOpening02 : public QVVideoEffectFilter {
public:
    static std::shared_ptr<QVVideoEffectFilterOpening02> create() { return QVSource::create<QVVideoEffectFilterOpening02>(); }
    std::shared_ptr<QVMetalImageOutput> opening02() const { return kindNode(); }
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageOpening02"); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
};

// Type 49, "Closing".
class QVVideoEffectFilterClosing : public QVVideoEffectFilter {
public:
    static std::shared_ptr<QVVideoEffectFilterClosing> create() { return QVSource::create<QVVideoEffectFilterClosing>(); }
    std::shared_ptr<QVMetalImageOutput> closingFilter() const { return kindNode(); }
    // The node's class name is not its kernel's name: this node loads
    // QVMetalImageVerticleClosingRotateFilter.
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageHorizontalClosing"); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
};

// Type 50, "Vertical Open".
class QVVideoEffectFilterCrossOpening : public QVVideoEffectFilter {
public:
    static std::shared_ptr<QVVideoEffectFilterCrossOpening> create()
    {
        return QVSource::create<QVVideoEffectFilterCrossOpening>();
    }
    std::shared_ptr<QVMetalImageOutput> verticalOpeningFilter() const { return kindNode(); }
    // Loading this node sets its progress to 0.001, while the clip starts at 0 and hands that over
    // through nodeValues.
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageVerticleOpeningFilter"); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
};

// Type 51, "Shaking".
class QVVideoEffectFilterShaking : public QVVideoEffectFilter {
public:
    static std::shared_ptr<QVVideoEffectFilterShaking> create() { return QVSource::create<QVVideoEffectFilterShaking>(); }
    std::shared_ptr<QVMetalImageOutput> shakingFilter() const { return kindNode(); }
    // nodeValues passes only the progress, not the swing direction, which the node's own loadCPS
    // sets to sideways.
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageShakeFilter"); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
};
