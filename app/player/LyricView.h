#pragma once

#include <memory>
#include <optional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include "foundation/DispatchLifetime.h"
#include "subtitle/IVFont.h"

class IVSubtitle;
class IVSubtitleItem;
class QLabel;

// Shows the subtitle cue or lyric line of a play time in two centred labels (the line and its second line),
// placed at the top, in the middle or at the bottom of its parent. It is fed a subtitle document (which wins)
// or a list of line dictionaries, then play times; the line is chosen 0.2 s ahead of the time
// (LyricLineChoice). Lines, documents and times may be set from any thread: the choice runs there and the
// labels change on the main thread. Everything else (fonts, colours, placement, grabbing) is main thread.
// Owned by its Qt parent.
class LyricView : public QWidget {
public:
    enum AlignmentType : qint32 { AlignmentTop = 0, AlignmentMiddle = 1, AlignmentBottom = 2 };

    // A new view at the bottom of its parent, scale 1.0.
    static LyricView* view(QWidget* parent = nullptr);
    explicit LyricView(QWidget* parent = nullptr);
    ~LyricView() override;

    // The installed font with the font's full name at its size times scale(); a name that is not installed keeps
    // the first label's font. The second line's font falls back to the first label's.
    using QWidget::setFont;
    void setFont(const IVFont& font);
    QFont font() const;
    void setSubFont(const IVFont& font);
    QFont subFont() const;
    // The first label takes the colour (kept when there is none); the second takes it too, or the first
    // label's colour when there is none.
    void setColor(const std::optional<QColor>& color);
    float scale() const { return scale_; }
    // Applies to fonts set afterwards.
    void setScale(float scale) { scale_ = scale; }

    // Stores the lines ("beginTime", "endTime", "string", "subString") and shows the one for the current time.
    void setLyrics(const QList<QVariantMap>& lyrics);
    QList<QVariantMap> lyrics() const;
    // Stores the document; it is shown from the next time on.
    void setSubtitle(std::shared_ptr<IVSubtitle> subtitle);
    std::shared_ptr<IVSubtitle> subtitle() const;
    double currentTime() const;
    // Stores the time and shows the cue (a document is set) or the lyric line of it.
    void setCurrentTime(double seconds);
    // The line shown (none empties the labels).
    void setLyric(const std::optional<QVariantMap>& lyric);
    std::optional<QVariantMap> lyric() const;
    void setSubtitleItem(std::shared_ptr<IVSubtitleItem> item);
    std::shared_ptr<IVSubtitleItem> subtitleItem() const;

    qint32 alignmentType() const { return alignmentType_; }
    // Stores the place and moves the view there (other values leave the frame as it is).
    void setAlignmentType(qint32 type);
    // Places the view in its parent (y-up: top, middle or bottom); the x and the size stay.
    void updateAlignment();

    // The height of the text in the font (the system font at 20 points when there is none) within the view's
    // width and 2000 points; 0 for an empty text.
    double labelHeightWithText(const QString& text, const std::optional<QFont>& font) const;
    // The labels' width becomes width - 20.
    void changeWidth(double width);
    double labelWidth() const { return labelWidth_; }
    // The view drawn into an image of its size.
    QImage screenShotImage();

    quint64 currentIndex() const { return currentIndex_; }
    void setCurrentIndex(quint64 index) { currentIndex_ = index; }

    QLabel* lbl01() const { return lbl01_; }
    QLabel* lbl02() const { return lbl02_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct State;
    void updateLyric();
    void updateSubtitle();
    // Main thread: the labels show the texts, laid out, and the view is placed.
    void showTexts(const QString& text, const QString& subText);
    void layoutLabels();

    std::shared_ptr<State> state_;
    QLabel* lbl01_;
    QLabel* lbl02_;
    double labelWidth_ = -1; // below 0: the view's width less 20
    qint32 alignmentType_ = AlignmentBottom;
    float scale_ = 1.0f;
    quint64 currentIndex_ = 0;
    DispatchLifetime lifetime_;
};
