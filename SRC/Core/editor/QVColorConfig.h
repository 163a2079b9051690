#pragma once

#include <QColor>

// The editor's colour theme: a fixed dark palette of numbered colours and, on top of it, role colours named after
// the place that uses them. One shared instance (config()), made once, living for the process. Every read builds a
// new colour value; only backgroundColor10, titleColor4 and titleColor5 are stored (invalid until set). The stored
// three belong to the main thread; the fixed colours may be read from any thread.
class QVColorConfig {
public:
    static QVColorConfig& config();

    // Palette.
    QColor mainColor() const;
    QColor mainBackgroundColor() const;
    QColor backgroundColor1() const;
    QColor backgroundColor2() const;
    QColor backgroundColor3() const;
    QColor backgroundColor4() const;
    QColor backgroundColor5() const;
    QColor backgroundColor6() const;
    QColor backgroundColor7() const;
    QColor backgroundColor8() const;
    QColor backgroundColor9() const;
    QColor backgroundColor10() const { return backgroundColor10_; }
    void setBackgroundColor10(const QColor& c) { backgroundColor10_ = c; }
    QColor backgroundColor11() const;
    QColor backgroundColor12() const;
    QColor backgroundColor13() const;
    QColor lineColor(int n) const;  // lineColor1 .. lineColor14; invalid outside
    QColor lineColor1() const { return lineColor(1); }
    QColor lineColor2() const { return lineColor(2); }
    QColor titleColor1() const;
    QColor titleColor2() const;
    QColor titleColor3() const;
    QColor titleColor4() const { return titleColor4_; }
    void setTitleColor4(const QColor& c) { titleColor4_ = c; }
    QColor titleColor5() const { return titleColor5_; }
    void setTitleColor5(const QColor& c) { titleColor5_ = c; }

    // Roles.
    QColor viewBG() const { return backgroundColor2(); }
    QColor tabbarBG() const { return mainBackgroundColor(); }
    QColor timelineBG() const { return backgroundColor3(); }
    QColor timelineLine() const { return lineColor(2); }
    QColor timelineLableColor() const { return titleColor3(); }
    QColor progressViewBackgroundColor() const { return withAlpha(titleColor1(), 0.49); }
    QColor previewAspectTitleColor() const { return withAlpha(titleColor1(), 0.87); }
    QColor previewAspectTitleBorderColor() const { return withAlpha(titleColor1(), 0.2); }
    QColor trackBG1() const { return backgroundColor1(); }
    QColor trackBG2() const { return backgroundColor2(); }
    QColor trackVideoBG() const { return backgroundColor4(); }
    QColor trackTextBG() const { return backgroundColor6(); }
    QColor trackAudioBG() const { return backgroundColor5(); }
    QColor trackFilterBG() const { return backgroundColor8(); }
    QColor trackSpecialFilterBG() const { return QColor(61, 57, 109); }
    QColor trackEffectBG() const { return backgroundColor7(); }
    QColor trackPictureBG() const { return backgroundColor11(); }
    QColor trackStickerBG() const { return backgroundColor7(); }
    QColor trackMosaicBG() const { return backgroundColor12(); }
    QColor trackSpeedBG() const { return backgroundColor9(); }
    QColor trackVideoLine() const { return mainColor(); }
    QColor trackTextLine() const { return lineColor(5); }
    QColor trackAudioLine() const { return lineColor(4); }
    QColor trackFilterLine() const { return lineColor(7); }
    QColor trackSpecialFilterLine() const;
    QColor trackEffectLine() const { return lineColor(6); }
    QColor trackVideoAudioLine() const { return lineColor(8); }
    QColor trackAudioAudioLine() const { return lineColor(9); }
    QColor trackPictureLine() const { return lineColor(11); }
    QColor trackStickerLine() const { return lineColor(10); }
    QColor trackMosaicLine() const { return lineColor(12); }
    QColor trackTitle() const { return titleColor1(); }
    QColor trackSpeedTitle() const { return titleColor2(); }
    QColor trackSelectedColor() const;
    QColor popViewBackgroundColor() const { return backgroundColor13(); }
    QColor exportNormalColor() const { return withAlpha(titleColor1(), 0.6); }
    QColor exportHighColor() const { return withAlpha(titleColor1(), 0.87); }
    QColor trackLineBG1() const { return lineColor(1); }
    QColor trackTimeline() const { return backgroundColor3(); }

    // Whether the application shows a dark appearance (the palette's window colour is dark); no colour depends on
    // it. NO without a GUI application.
    bool isDarkMode() const;

private:
    QVColorConfig() = default;
    static QColor withAlpha(QColor c, double alpha) {
        c.setAlphaF(float(alpha));
        return c;
    }
    QColor backgroundColor10_;
    QColor titleColor4_;
    QColor titleColor5_;
};
