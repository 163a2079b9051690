#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "controls/widgets/QTitleBarView.h"
#include "controls/widgets/QXCustomButton.h"

class QMainView;
class QScreen;

// A frameless window carrying the controls' dark title strip (close, minimise, zoom) along its top edge, with a
// centred title label of its own whose text, attributed text, colours and side inset the owner sets. The strip
// moves the window; its top edge and the other edges (grips above the content) resize it, through the window
// system. Below the strip sits the content area; a view controller set on the window fills it. Owned by its
// creator (top-level widget); main thread.
class QVBaseWindow : public QWidget {
public:
    static constexpr int kTitleBarHeight = 22;
    static constexpr double kTitleLabelHeight = 18;
    // The side inset of the label when titleLeftOffset is 1 or less.
    static constexpr double kDefaultTitleLeftOffset = 80;
    static constexpr double kTitleFontPoints = 13;

    explicit QVBaseWindow(const QRect& contentRect = QRect(), quint64 styleMask = 0, QWidget* parent = nullptr);
    QVBaseWindow(const QRect& contentRect, quint64 styleMask, QScreen* screen, QWidget* parent = nullptr);
    ~QVBaseWindow() override;

    // The title strip's look and, once, its label; running it again changes nothing that exists.
    void loadBaseViews();

    // The label's frame in a title bar of `barSize` (points; the same in y-up and y-down, as it is centred):
    // inset by the offset (80 for 1 or less) on each side and by (height - 18) / 2 above and below.
    static QRectF titleLabelFrame(const QSizeF& barSize, double titleLeftOffset);
    // Where the label lies in the strip, in points, as the last layout placed it (widgets take it rounded).
    QRectF titleLblFrame() const { return titleLblFrame_; }

    QString titleString() const { return titleString_; }
    // With the label: the label shows it. Without: it becomes the window's own title (and the strip's own text).
    void setTitleString(const QString& title);
    std::optional<QXAttributedTitle> titleAttribuString() const { return titleAttribuString_; }
    // With the label: it shows the styled text, or an empty text when there is none.
    void setTitleAttribuString(const std::optional<QXAttributedTitle>& title);
    std::optional<QColor> titleBackgroundColor() const { return titleBackgroundColor_; }
    // Paints the strip with the colour, or with black at 0.87 when there is none.
    void setTitleBackgroundColor(const std::optional<QColor>& color);
    std::optional<QColor> titleColor() const { return titleColor_; }
    // The label's text colour, or white at 0.87 when there is none.
    void setTitleColor(const std::optional<QColor>& color);
    double titleLeftOffset() const { return titleLeftOffset_; }
    // Read when the label is made.
    void setTitleLeftOffset(double offset) { titleLeftOffset_ = offset; }

    QTitleBarView* titleBarView() const { return titleBarView_; }
    void setTitleBarView(QTitleBarView* view) { titleBarView_ = view; }
    QLabel* titleLbl() const { return titleLbl_; }
    void setTitleLbl(QLabel* label) { titleLbl_ = label; }

    // The window's ground colour, painted behind the strip and the content area.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    bool isOpaque() const { return !testAttribute(Qt::WA_TranslucentBackground); }
    // Before the window is first shown.
    void setOpaque(bool opaque);

    // The area below the strip; the view controller fills it.
    QWidget* contentView() const { return contentView_; }
    // The window keeps (owns) its controller's view and shows it in the content area; a previous one is
    // released. Null clears it.
    QWidget* viewController() const { return viewController_; }
    void setViewController(QWidget* controller);

    static QColor defaultTitleBackgroundColor();
    static QColor defaultTitleColor();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeViews();
    void placeTitleLabel();

    QMainView* mainView_ = nullptr;
    QWidget* contentView_ = nullptr;
    // Resize grips along the left, right and bottom edges, above the content.
    std::array<QWidget*, 3> edgeGrips_{};
    QPointer<QTitleBarView> titleBarView_;
    QPointer<QLabel> titleLbl_;
    QPointer<QWidget> viewController_;
    // The label's distances from the strip's edges, fixed when it is made: it grows with the strip.
    QMarginsF titleLblMargins_;
    QRectF titleLblFrame_;
    QString titleString_;
    std::optional<QXAttributedTitle> titleAttribuString_;
    std::optional<QColor> titleBackgroundColor_;
    std::optional<QColor> titleColor_;
    double titleLeftOffset_ = 0;
};
