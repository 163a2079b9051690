/*
 * Presents one campaign at a time in a pop-up and opens its link from the button. A caller hands
 * over the record with setActivityModel and then calls checkAndShow, which tests the dates and the
 * stored mark, and on success writes the mark, fills the views through showActivity and shows the
 * window. The picture may come from a named image or from a download that finishes later. Pressing
 * the button gives up the shared pointer and deletes the window, so the next window() call starts
 * a new one.
 */
#include "shell/campaign/ZIZSchoolActivityWindow.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVector>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/ControlClock.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/ControlImages.h"
#include "controls/widgets/LayerBackedView.h"
#include "foundation/Dispatch.h"
#include "foundation/UserDefaults.h"
#include "shell/campaign/AdvertModel.h"
#include "shell/campaign/AdvertNetworkTool.h"
#include "shell/campaign/CampaignSettings.h"

using app_detail::localizedString;

Q_LOGGING_CATEGORY(lcCampaignWindow, "quellix.shell.campaign.window")

namespace {

// Turns null by itself when the window is destroyed, so it cannot be left pointing at a deleted
// object.
QPointer<ZIZSchoolActivityWindow> sharedActivityWindow;

// Campaign records hold string table keys; an empty key stays empty instead of being looked up.
QString tableText(const QString& key)
{
    return key.isEmpty() ? QString() : localizedString(key);
}

// The button draws its named background picture stretched over itself (an accent colour without one).
class ActivityButton : public QPushButton {
public:
    explicit ActivityButton(QWidget* parent)
        : QPushButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }
    // Assigning it does not repaint the button; whoever sets it has to call update().
    QString imageName;

protected:
    // Replaces the button's own painting completely, so the background, the pressed look and the
    // text all have to be drawn here.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        // Everything drawn after this, the picture included, is cut to the rounded corners.
        p.setClipPath(clip);
        const QPixmap picture = imageName.isEmpty() ? QPixmap() : ControlImages::pixmap(imageName, ControlImages::paintDevicePixelRatio(p));
        if (!picture.isNull()) p.drawPixmap(rect(), picture);
        else p.fillRect(rect(), QColor(0x0D, 0xD4, 0xC3));
        // A translucent black layer over picture or colour marks the pressed state; it comes
        // before the text, which therefore stays white.
        if (isDown()) p.fillRect(rect(), QColor(0, 0, 0, 40));
        p.setPen(Qt::white);
        QFont f = TextMeasurer::font(QStringLiteral("Helvetica"), 16);
        f.setBold(true);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The description as rich text: the first occurrence of each phrase in bold.
QString describedHtml(const QString& text, const QStringList& phrases)
{
    // One flag per character, so phrases that overlap or touch merge into one bold run instead of
    // producing nested tags.
    QVector<bool> bold(text.size(), false);
    for (const QString& phrase : phrases) {
        if (phrase.isEmpty()) continue;
        const qsizetype at = text.indexOf(phrase);
        if (at < 0) continue;
        for (qsizetype i = at; i < at + phrase.size(); ++i) bold[i] = true;
    }
    QString html;
    qsizetype i = 0;
    while (i < text.size()) {
        // Each pass takes the longest run with equal flags. For "Save 50% now" with the phrase
        // "50%", characters 5 to 7 are flagged and the runs are "Save ", "50%" in bold and " now".
        qsizetype j = i;
        while (j < text.size() && bold[j] == bold[i]) ++j;
        // Escaping comes before the line breaks are inserted; the other way round the <br> tags
        // would be escaped too and appear as text.
        const QString run = text.mid(i, j - i).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        html += bold[i] ? QStringLiteral("<span style=\"font-weight:700; color:#FFFFFF;\">%1</span>").arg(run) : run;
        i = j;
    }
    return html;
}

QLabel* whiteLabel(QWidget* parent, const QFont& font, double alpha)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    // The factor becomes an alpha from 0 to 255 with the fraction dropped: 0.87 gives 221.
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(int(alpha * 255)));
    return label;
}

} // namespace

ZIZSchoolActivityWindow* ZIZSchoolActivityWindow::window()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    if (!sharedActivityWindow) sharedActivityWindow = new ZIZSchoolActivityWindow();
    return sharedActivityWindow;
}

ZIZSchoolActivityWindow* ZIZSchoolActivityWindow::currentWindow()
{
    return sharedActivityWindow;
}

ZIZSchoolActivityWindow::ZIZSchoolActivityWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setFixedSize(kWidth, kHeight);
    contendView_ = new LayerBackedView(this, QColor(41, 39, 46));
    contendView_->setGeometry(rect());

    thumbImg_ = new QLabel(contendView_);
    thumbImg_->setGeometry(0, 0, kWidth, 292);
    thumbImg_->setScaledContents(true); // both axes independently
    thumbImg_->setStyleSheet(QStringLiteral("background: transparent;"));

    QFont titleFont = TextMeasurer::font(QStringLiteral("Helvetica"), 20);
    titleFont.setBold(true);
    titleLbl_ = whiteLabel(contendView_, titleFont, 1.0);
    titleLbl_->setGeometry(30, 308, kWidth - 60, 30);

    desInfoLbl_ = whiteLabel(contendView_, TextMeasurer::font(QStringLiteral("Helvetica"), 14), 0.87);
    desInfoLbl_->setTextFormat(Qt::RichText);
    desInfoLbl_->setWordWrap(true);
    desInfoLbl_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Six lines of 14-point text; a longer description is cut at the sixth.
    desInfoLbl_->setGeometry(30, 344, kWidth - 60, 6 * desInfoLbl_->fontMetrics().lineSpacing());

    dateInfoLbl_ = whiteLabel(contendView_, TextMeasurer::font(QStringLiteral("Helvetica"), 12), 0.8);
    // Placed relative to the description, whose height depends on the font, so that geometry must
    // be set first.
    dateInfoLbl_->setGeometry(30, desInfoLbl_->geometry().bottom() + 8, kWidth - 60, 20);

    buyBtn_ = new ActivityButton(contendView_);
    buyBtn_->setGeometry((kWidth - 220) / 2, kHeight - 70, 220, 44);
    QObject::connect(buyBtn_, &QPushButton::clicked, this, [this] { buybtnClicked(); });
}

void ZIZSchoolActivityWindow::setActivityModel(const ActivityModel& model)
{
    model_ = model;
    // Without an address nothing is fetched, and the picture is left to showActivity.
    if (model_.imageURL.isEmpty()) return;
    // The window may be deleted before the download ends. The watch tells the callback so, and it
    // must be tested before any member is touched.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    AdvertNetworkTool::loadImageWithUrl(QUrl(model_.imageURL), [this, alive](const QImage& image) {
        if (alive.expired() || image.isNull()) return;
        // A picture that arrives after showActivity replaces the named one; one that arrives
        // earlier is overwritten if the record also names an image.
        thumbImg_->setPixmap(QPixmap::fromImage(image));
    });
}

void ZIZSchoolActivityWindow::checkAndShow()
{
    const double start = AdvertModel::parseDate(model_.startDateString);
    const double end = AdvertModel::parseDate(model_.endDateString);
    const double now = ControlClock::now();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString key = model_.activityIndentify;
    // A campaign without an identifier counts as shown, because there is no key to mark it under.
    // Any stored value counts as a mark, not just "YES".
    const bool shown = key.isEmpty() || defaults.objectForKey(key).isValid();
    // Both ends are excluded: with a start of 100 and an end of 200, the times 100 and 200 fail
    // and 101 passes.
    if (start < now && now < end && !shown) {
        // The mark is written before the window appears, so a second call for the same campaign
        // takes the other branch and hides a window still on screen.
        defaults.setObject(QStringLiteral("YES"), key);
        defaults.synchronize();
        showActivity();
        QRect frame(0, 0, kWidth, kHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen()) frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
        QWidget::show();
        raise();
        return;
    }
    // Closing does not delete the object here, so the shared window can take another record and be
    // checked again.
    hide();
    close();
}

void ZIZSchoolActivityWindow::showActivity()
{
    if (!model_.imageName.isEmpty()) {
        const QString language = localizedString("Language");
        // Both Chinese tables share one picture and every other language gets the English one:
        // "sale" becomes "sale_ch" or "sale_en".
        const bool chinese = language == QLatin1String("Simplified") || language == QLatin1String("Traditional");
        const QString name = (chinese ? QStringLiteral("%1_ch") : QStringLiteral("%1_en")).arg(model_.imageName);
        const QPixmap picture = ControlImages::pixmap(name, devicePixelRatioF());
        // Clearing keeps the picture of an earlier campaign from staying under the new texts.
        if (picture.isNull()) thumbImg_->clear();
        else thumbImg_->setPixmap(picture);
    }
    const QString title = tableText(model_.titleString);
    titleLbl_->setText(titleLbl_->fontMetrics().elidedText(title, Qt::ElideRight, titleLbl_->width()));
    QStringList phrases;
    // The phrases go through the same table as the description, as they are searched for in its
    // translated text.
    for (const QString& phrase : model_.specialSubTitle) phrases << tableText(phrase);
    desInfoLbl_->setText(describedHtml(tableText(model_.subTitleString), phrases));
    dateInfoLbl_->setText(tableText(model_.dateInfoString));
    buyBtn_->setText(tableText(model_.clickBtnString));
    // The cast holds because the constructor creates buyBtn_ as an ActivityButton; the member has
    // the base type since that class is local to this file.
    static_cast<ActivityButton*>(buyBtn_)->imageName = model_.clickBtnImageName;
    buyBtn_->update();
}

void ZIZSchoolActivityWindow::buybtnClicked()
{
    const QString link = tableText(model_.linkURL);
    // Strict parsing makes a malformed address an invalid URL instead of repairing it. A refused
    // link is only logged, without its text, and the window closes all the same.
    const QUrl url(link, QUrl::StrictMode);
    if (CampaignSettings::isAllowedServerLink(url)) QDesktopServices::openUrl(url);
    else qCWarning(lcCampaignWindow) << "campaign link refused: not an https address of an allowed host";
    // The pointer is dropped at once because deletion comes later; otherwise window() could return
    // an object already due to be deleted.
    if (sharedActivityWindow == this) sharedActivityWindow = nullptr;
    hide();
    close();
    // This runs inside the button's own clicked signal, so deletion has to wait until control is
    // back in the event loop.
    deleteLater();
}

bool ZIZSchoolActivityWindow::isLocationInChina()
{
    const QString name = QLocale().name();
    // The parts match anywhere in the name and are case-sensitive: "zh_SG" matches by language,
    // "en_HK" by region, and "en_US" not at all.
    for (const char* part : {"zh_", "HK", "CN", "TW"})
        if (name.contains(QLatin1String(part))) return true;
    return false;
}
