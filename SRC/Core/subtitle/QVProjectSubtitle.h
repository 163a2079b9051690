#pragma once

#include <memory>

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "subtitle/IVFont.h"

class IVSubtitle;

// The subtitle attached to an engine project: the subtitle file, the document read from it and the style it
// is shown in. The project holds it (std::shared_ptr, shared by reference between projects) and stores it in
// its document as the dictionary of dictionaryOfParameter. Absent colours are invalid QColors, absent fonts
// null IVFonts. No locks: used from the thread that owns its project.
class QVProjectSubtitle {
public:
    // Defaults: no file, "ArialMT" at 30 points, opaque white, opacity 1, alignment 2, scale 0.
    QVProjectSubtitle();

    // How a stored "filePath" is read: at once, or on the global queue so that the caller (a project being
    // loaded) does not wait for the file; `model` then waits for that read to end.
    enum class ModelLoad { Now, Background };

    // Reads the stored dictionary (all keys optional). Starts from a bare object (no file, font or colour,
    // opacity 0, alignment 0, scale 0), not from the defaults; a value that is not a dictionary (absent)
    // gives the bare object. A "filePath" loads the subtitle file as `load` says; a missing "alphaValue"
    // means 1.
    static std::shared_ptr<QVProjectSubtitle> initWithParameterDictionary(const QVariant& dictionary,
                                                                          ModelLoad load = ModelLoad::Now);
    // The stored dictionary: "filePath", "color" ("#RRGGBBAA") and "fontName" only when set; "fontSize"
    // (0 without a font), "alignmentType" and "alphaValue" always. `scale` is not stored.
    QVariantMap dictionaryOfParameter() const;

    QString filePath() const { return filePath_; }
    // Stores the path and loads `model` from it at once (null for an empty path or an unrecognised extension).
    void setFilePath(const QString& path);
    // The document read from `filePath`. After a background load it waits for the read (bounded by the
    // readers' caps; null with a warning when it has not ended within kModelReadTimeout seconds).
    std::shared_ptr<IVSubtitle> model() const;
    void setModel(std::shared_ptr<IVSubtitle> model);

    // Longest wait of `model` for a background read; a read within the caps takes about a second at most.
    static constexpr double kModelReadTimeout = 30;
    const IVFont& font() const { return font_; }
    void setFont(const IVFont& font) { font_ = font; }
    QColor color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; }
    // Opacity 0 to 1, apart from the colour's own alpha.
    float alpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    // Stored and restored only.
    qint32 alignmentType() const { return alignmentType_; }
    void setAlignmentType(qint32 type) { alignmentType_ = type; }
    // Factor on the font size when an ASS file is generated; never stored.
    float scale() const { return scale_; }
    void setScale(float scale) { scale_ = scale; }

private:
    struct Bare {};
    explicit QVProjectSubtitle(Bare);
    struct PendingModel;

    QString filePath_;
    mutable std::shared_ptr<IVSubtitle> model_;
    // The background read not yet taken over by `model`; null otherwise.
    mutable std::shared_ptr<PendingModel> pending_;
    IVFont font_;
    QColor color_;
    float alpha_ = 0;
    qint32 alignmentType_ = 0;
    float scale_ = 0;
};
