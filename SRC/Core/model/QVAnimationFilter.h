#pragma once

#include <functional>
#include <memory>

#include <QString>

// The settings a clip animation hands to the picture pipeline for one frame: the filter class named by the
// show type and its single-precision `progress` and `blurRadius`. The filters subsystem registers the node class
// that draws each kind; until then a plain record of the named class is made. Made and reused on the render
// side's queue; the factory registry itself is thread-safe.
class QVAnimationFilter {
public:
    explicit QVAnimationFilter(QString className) : className_(std::move(className)) {}
    virtual ~QVAnimationFilter() = default;

    // Filters are reused only when their class name is exactly the one the show type asks for.
    const QString& className() const { return className_; }
    float progress() const { return progress_; }
    void setProgress(float v) { progress_ = v; }
    float blurRadius() const { return blurRadius_; }
    void setBlurRadius(float v) { blurRadius_ = v; }

    using Factory = std::function<std::shared_ptr<QVAnimationFilter>()>;
    // Registers the node class the filters subsystem makes for a class name (an empty factory unregisters).
    static void registerFilterClass(const QString& className, Factory factory);
    // A new filter of that class: the registered node, or a plain record carrying the name.
    static std::shared_ptr<QVAnimationFilter> make(const QString& className);

private:
    QString className_;
    float progress_ = 0;
    float blurRadius_ = 0;
};
