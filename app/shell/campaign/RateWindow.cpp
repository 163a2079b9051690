/*
 * Builds the rating prompt and routes the user's answer into the per-version record it holds. The
 * constructor lays out the views and loads the record. After that checkAndShow lets the record
 * decide whether the window appears, while showPop shows it regardless. The two buttons lead to
 * rateAction and feedbackAction, which open a page or a mail, mark the record and hide the window.
 * Everything goes through the one object that window() returns.
 */
#include "shell/campaign/RateWindow.h"

#include "shell/AppMenuActions.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/services/NSStringEncryption.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QNamedImageView.h"
#include "foundation/Dispatch.h"
#include "model/QVMachineInfo.h"
#include "shell/campaign/CampaignSettings.h"

using app_detail::localizedString;

namespace {

RateWindow* sharedRateWindow = nullptr; // lives for the rest of the process

QFont buttonFont()
{
    QFont font = TextMeasurer::font(QStringLiteral("Helvetica"), 14);
    font.setBold(true);
    return font;
}

} // namespace

RateWindow* RateWindow::window()
{
    // The instance is made without a lock, so creation relies on every caller being on the main
    // thread. The assertion checks this in debug builds only.
    Q_ASSERT(DispatchQueue::isMainThread());
    if (!sharedRateWindow) sharedRateWindow = new RateWindow();
    return sharedRateWindow;
}

RateWindow::RateWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint)
{
    setWindowTitle(QString());
    setFixedSize(kWidth, kHeight);
    // view_ takes its size from rect(), so the fixed size has to be set first. It is the parent of
    // all the other controls.
    view_ = new LayerBackedView(this, NSColorHexString::colorWithHexString(QStringLiteral("#29272E")));
    view_->setGeometry(rect());

    // The application's icon, the named image "AppIcon".
    headIV_ = new QNamedImageView(view_);
    headIV_->setGeometry((kWidth - 72) / 2, 28, 72, 72);
    headIV_->setScalesToFit(true);
    headIV_->setImageName(QStringLiteral("AppIcon"));

    descTF_ = new QLabel(view_);
    descTF_->setFont(TextMeasurer::systemFont(13));
    descTF_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,222); background: transparent;"));
    descTF_->setWordWrap(true);
    descTF_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    descTF_->setText(localizedString("We would appreciate your input! Please take one minute to give us a great review "
                                     "on the App Store to help other people make a right decision."));
    QRect descFrame(36, 116, kWidth - 72, 80);
    int height = kHeight;
    // The string table names its own language under the key "Language". The English text gets 20
    // pixels more, in both the label and the window: the label then ends at 216 instead of 196 and
    // the buttons start at 252 instead of 232, so the gap stays 36.
    if (localizedString("Language") == QLatin1String("English")) {
        descFrame.setHeight(descFrame.height() + 20);
        height += 20;
    }
    descTF_->setGeometry(descFrame);
    // Replaces the size set above now that the final height is known. view_ has no layout to
    // follow the window, so it is resized by hand.
    setFixedSize(kWidth, height);
    view_->setGeometry(0, 0, kWidth, height);

    const QColor accent = NSColorHexString::colorWithHexString(QStringLiteral("#0DCCBC"));
    rateusBtn_ = new QPushButton(localizedString("Rate us"), view_);
    rateusBtn_->setFont(buttonFont());
    rateusBtn_->setCursor(Qt::PointingHandCursor);
    rateusBtn_->setStyleSheet(QStringLiteral("QPushButton { color: white; background-color: %1; border: none; border-radius: 4px; }"
                                             "QPushButton:pressed { background-color: #09B2A4; }")
                                  .arg(accent.name()));
    feedBtn_ = new QPushButton(localizedString("Feedback"), view_);
    feedBtn_->setFont(buttonFont());
    feedBtn_->setCursor(Qt::PointingHandCursor);
    // Both %1 marks take the accent colour. The rgba values 13,204,188 are the same #0DCCBC
    // written in decimal, so a change of accent has to be made here as well.
    feedBtn_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: rgba(13,204,188,26); border: 1px solid %1;"
                                           " border-radius: 4px; }"
                                           "QPushButton:pressed { background-color: rgba(13,204,188,60); }")
                                .arg(accent.name()));
    // The buttons are 40 high and end 28 above the bottom edge. Across, they cover 52 to 202 and
    // 218 to 368 of the 420, leaving 16 between them and 52 on either side.
    const int buttonY = height - 40 - 28;
    feedBtn_->setGeometry(kWidth / 2 - 8 - 150, buttonY, 150, 40);
    rateusBtn_->setGeometry(kWidth / 2 + 8, buttonY, 150, 40);
    QObject::connect(rateusBtn_, &QPushButton::clicked, this, [this] { rateAction(); });
    QObject::connect(feedBtn_, &QPushButton::clicked, this, [this] { feedbackAction(); });

    // The record is read before window() hands out the object, so callers need no separate load.
    loadData();
}

void RateWindow::checkAndShow()
{
    if (record_.checkAndShow()) {
        QRect frame(QPoint(), size());
        // Without a primary screen the frame keeps its origin and the window goes to the top left,
        // at 0,0.
        if (QScreen* screen = QGuiApplication::primaryScreen()) frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
        show();
        raise();
    }
}

// Skips the record's decision and leaves the position alone; centring happens only in
// checkAndShow.
void RateWindow::showPop()
{
    record_.showPop();
    show();
    raise();
}

void RateWindow::cancelForCurrentVersion()
{
    record_.cancelForCurrentVersion();
}

void RateWindow::setDidTapForCurrentVersion()
{
    record_.setDidTapForCurrentVersion();
}

bool RateWindow::isBigVersion() const
{
    const std::optional<QVariantMap>& info = record_.info();
    // With no record loaded, or no version in it, the recorded version passed on is an empty
    // string.
    const QString recorded = info ? info->value(QString::fromLatin1(RateRecord::kVersionKey)).toString() : QString();
    return RateRecord::isBigVersion(RateRecord::currentVersion(), recorded);
}

void RateWindow::rateAction()
{
    const QUrl page = CampaignSettings::httpsPage(CampaignSettings::stringSetting(CampaignSettings::kRateStoreKey));
    // An empty page only skips the browser; the record is still marked and the window still hides.
    if (!page.isEmpty()) QDesktopServices::openUrl(page);
    setDidTapForCurrentVersion();
    hide();
}

QString RateWindow::feedbackSubject()
{
    QString model = machine_model_identifier();
    // Null characters are taken out of the identifier so that none ends up inside the mail
    // subject.
    model.remove(QChar(0));
    const QString version = QCoreApplication::applicationVersion();
    // All six values go into one arg call, so a percent sign inside a name or model is not taken
    // for a placeholder. The version fills both %3 and %4: 2.1 gives "- 2.1(2.1);".
    return QStringLiteral("%1%2 - %3(%4);Give a suggestion;%5 - %6")
        .arg(QGuiApplication::applicationDisplayName(), QStringLiteral("(ZIZ)"), version, version, model,
             os_product_version());
}

void RateWindow::feedbackAction()
{
    mailTo(CampaignSettings::stringSetting(CampaignSettings::kSupportMailKey), feedbackSubject());
    // Sending feedback is recorded as a cancel for this version, not as a tap on rating.
    cancelForCurrentVersion();
    hide();
}

void RateWindow::mailTo(const QString& address, const QString& title)
{
    AppMenuActions::mailTo(address, title);
}

void RateWindow::closeEvent(QCloseEvent* event)
{
    // Never really closed: the shared window stays usable.
    hide();
    // Ignoring the event tells Qt that the close was refused, so the hide above is its whole
    // effect.
    event->ignore();
}
