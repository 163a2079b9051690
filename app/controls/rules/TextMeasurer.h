#pragma once

#include <limits>
#include <memory>

#include <QFont>
#include <QSizeF>
#include <QString>

// The one text measurer of the controls: every layout rule that depends on the size of a text asks it, so
// tests can put fixed metrics in its place and check exact numbers. Sizes are in points (device-independent
// pixels). Fonts come from font(): the families the controls name ("Helvetica Neue", "Helvetica Bold", the system font)
// are served by their installed stand-ins at a pixel size equal to the point size.
// The shared measurer is set on the main thread before windows exist (or by a test's ScopedTextMeasurer);
// measuring itself is main thread only (Qt's font rules).
class TextMeasurer {
public:
    static constexpr double kUnbounded = std::numeric_limits<float>::max();

    virtual ~TextMeasurer() = default;
    // The text laid out within `maxWidth` (broken at blanks, or inside a word longer than a line), the
    // lines' advance from their origins with the font's leading: the bounding size of the lines.
    virtual QSizeF boundingSize(const QString& text, const QFont& font, double maxWidth = kUnbounded) const = 0;
    // One line's size (no width limit).
    QSizeF size(const QString& text, const QFont& font) const { return boundingSize(text, font, kUnbounded); }

    // The measurer in use: the Qt one unless replaced.
    static const TextMeasurer& shared();
    // Replaces the shared measurer (nullptr: back to the Qt one); returns the previous replacement.
    static std::unique_ptr<TextMeasurer> setShared(std::unique_ptr<TextMeasurer> measurer);

    // The font a control names: a PostScript or family name ("HelveticaNeue", "Helvetica Neue", "Helvetica-Bold",
    // "PingFangSC-Regular"), served by its installed stand-in; an empty name is the system font.
    static QFont font(const QString& name, double points);
    static QFont systemFont(double points);
    static QFont boldSystemFont(double points);
    // The size in points a font from font() was made with.
    static double points(const QFont& font);
};

// Measures with Qt's font metrics.
class QtTextMeasurer : public TextMeasurer {
public:
    QSizeF boundingSize(const QString& text, const QFont& font, double maxWidth = kUnbounded) const override;
};

// Fixed metrics for layout tests: each character (UTF-16 unit) advances `advance` x points, each line is
// `lineHeight` x points high; lines break at blanks within the width (or inside a longer word).
class FixedTextMeasurer : public TextMeasurer {
public:
    explicit FixedTextMeasurer(double advance = 0.5, double lineHeight = 1.25)
        : advance_(advance), lineHeight_(lineHeight) {}
    QSizeF boundingSize(const QString& text, const QFont& font, double maxWidth = kUnbounded) const override;

private:
    double advance_;
    double lineHeight_;
};

// Puts a measurer in place for the life of the scope (tests).
class ScopedTextMeasurer {
public:
    explicit ScopedTextMeasurer(std::unique_ptr<TextMeasurer> measurer)
        : previous_(TextMeasurer::setShared(std::move(measurer))) {}
    ~ScopedTextMeasurer() { TextMeasurer::setShared(std::move(previous_)); }
    ScopedTextMeasurer(const ScopedTextMeasurer&) = delete;
    ScopedTextMeasurer& operator=(const ScopedTextMeasurer&) = delete;

private:
    std::unique_ptr<TextMeasurer> previous_;
};
