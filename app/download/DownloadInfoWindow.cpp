/*
 * Builds the stream chooser, fills it and turns the chosen row into a download task. setEntries
 * flattens the streams of every entry into datasource_, and reloadData makes one row for each
 * place in it. A row's index leads back through datasource_ to an entry and a stream, which is how
 * streamStatusDidSelected moves the selection before the rows are made again. downloadAction reads
 * that selection and info_, so the two must change together. Positions are computed by hand in
 * layoutViews, where bottomTopConstant_ says whether the audio area is shown.
 */
#include "download/DownloadInfoWindow.h"

#include <algorithm>
#include <mutex>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/LayerBackedView.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/DownloadTexts.h"
#include "download/StreamsCell.h"
#include "download/VPVideoInfo.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"

using app_detail::localizedString;

namespace {

std::mutex& loadLock()
{
    static std::mutex lock;
    return lock;
}

QString hex(const char* text, double alpha = 1.0)
{
    QColor c = NSColorHexString::colorWithHexString(QString::fromLatin1(text));
    // Scales the colour's own alpha instead of replacing it; the Cancel button uses 0.1 for a
    // faint fill under a border of the same colour at full strength.
    c.setAlphaF(c.alphaF() * alpha);
    return NSColorHexString::styleSheetColor(c);
}

QLabel* label(QWidget* parent, double points, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setFont(TextMeasurer::systemFont(points));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(DarkTheme::kText.css()));
    return l;
}

// A framed area: border 0.5 in black at 0.87, corner radius 5, clipping its content.
LayerBackedView* framedArea(QWidget* parent)
{
    auto* view = new LayerBackedView(parent);
    view->setCornerRadius(5);
    view->setBorder(0.5, NSColorHexString::colorWithHexString(QStringLiteral("#DE000000")));
    return view;
}

QPushButton* buttonArea(QWidget* parent, const QString& caption, bool confirm)
{
    auto* b = new QPushButton(caption, parent);
    b->setFont(TextMeasurer::systemFont(13));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(confirm ? QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 4px; color: %2; }")
                                   .arg(hex("0DD4C3"), DarkTheme::kText.css())
                             : QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; border-radius: 4px; "
                                              "color: %3; }")
                                   .arg(hex("#23CDCC", 0.1), hex("#23CDCC"), DarkTheme::kText.css()));
    return b;
}

} // namespace

DownloadInfoWindow* DownloadInfoWindow::window()
{
    std::scoped_lock lock(loadLock());
    return new DownloadInfoWindow();
}

DownloadInfoWindow::DownloadInfoWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Nothing here keeps the window, so closing it is what frees it. A pointer from window() must
    // not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("downloadInfoWindow"));
    setStyleSheet(QStringLiteral("#downloadInfoWindow { background-color: %1; }").arg(hex("#36343D")));
    // The window is still hidden, so Qt holds the resize event back until it is shown. layoutViews
    // needs the child widgets, which are not made yet.
    resize(kWidth, kHeight);

    videoTitle_ = label(this, 14);
    videoTitle_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    videoTitleLabel_ = label(this, 12, localizedString("Video"));
    audioTitleLabel_ = label(this, 12, localizedString("Audio"));
    videoView_ = framedArea(this);
    streamsTable_ = new QScrollArea(videoView_);
    streamsTable_->setFrameShape(QFrame::NoFrame);
    streamsTable_->setWidgetResizable(true);
    streamsTable_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    tableBody_ = new QWidget();
    tableBody_->setAttribute(Qt::WA_TranslucentBackground);
    tableLayout_ = new QVBoxLayout(tableBody_);
    tableLayout_->setContentsMargins(0, 0, 0, 0);
    tableLayout_->setSpacing(0);
    // The stretch stays the last item: titles and rows are inserted before it, so a short list
    // keeps to the top.
    tableLayout_->addStretch(1);
    // tableBody_ was made without a parent; the scroll area takes ownership of it here.
    streamsTable_->setWidget(tableBody_);
    // The rows stand on the window's ground.
    streamsTable_->viewport()->setAutoFillBackground(false);
    streamsTable_->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    tableBody_->setAutoFillBackground(false);
    tableBody_->setObjectName(QStringLiteral("streamsTableBody"));
    // The selector names this one widget, so the rule does not spread to the rows inside it.
    tableBody_->setStyleSheet(QStringLiteral("#streamsTableBody { background: transparent; }"));

    audioView_ = framedArea(this);
    audioControlView_ = new QWidget(audioView_);
    audioFormatLbl_ = label(audioControlView_, 12);
    bpsLbl_ = label(audioControlView_, 12);
    bpsLbl_->hide();
    audioParamsView_ = new QWidget(audioView_);
    capacityLbl_ = label(audioParamsView_, 12);
    capacityLbl_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    bottomView_ = new LayerBackedView(this, NSColorHexString::colorWithHexString(QStringLiteral("#484652")));
    cancelView_ = buttonArea(bottomView_, localizedString("Cancel"), false);
    confirmView_ = buttonArea(bottomView_, localizedString("Download"), true);
    connect(cancelView_, &QPushButton::clicked, this, [this] { cancelAction(); });
    connect(confirmView_, &QPushButton::clicked, this, [this] { downloadAction(); });
    AccessibleControl::markAs(this, QAccessible::Dialog);
    AccessibleControl::markAsList(tableBody_, localizedString("Video"));
    AccessibleControl::closeOnEscape(this);
    AccessibleControl::setDefaultButton(this, confirmView_);
    // Brings the window into its empty state. It has to come last, since it ends in reloadData and
    // layoutViews, which use the widgets made above.
    setInfo(nullptr);
}

void DownloadInfoWindow::setInfo(std::shared_ptr<VPVideoInfo> info)
{
    QList<std::shared_ptr<VPVideoInfo>> entries;
    if (info) entries << info;
    setEntries(std::move(entries));
}

void DownloadInfoWindow::setEntries(QList<std::shared_ptr<VPVideoInfo>> entries)
{
    // Entries must not be null, as each one's streams are read below. An empty list is fine: it
    // clears the title, the rows and the audio area, and Download then only closes the window.
    entries_ = std::move(entries);
    selectedEntry_ = 0;
    selectedIndex_ = 0;
    info_ = entries_.isEmpty() ? nullptr : entries_.first();
    const QString title = info_ ? info_->title : QString();
    videoTitle_->setText(title);
    setWindowTitle(title);
    // Two entries with 2 and 3 streams give the places (0,0), (0,1), (1,0), (1,1), (1,2), so row 3
    // is stream 1 of entry 1. An entry without streams gets no place, and so no title either.
    datasource_.clear();
    for (qsizetype e = 0; e < entries_.size(); ++e)
        for (qsizetype i = 0; i < entries_.at(e)->streams.size(); ++i) datasource_.append({e, i});
    reloadData();
    const auto audio = info_ ? info_->audioStreams() : QList<std::shared_ptr<VPStreamInfo>>();
    if (!audio.isEmpty()) {
        const std::shared_ptr<VPStreamInfo>& first = audio.first();
        audioFormatLbl_->setText(first->firstExt());
        bpsLbl_->hide();
        capacityLbl_->setText(DownloadTexts::audioSizeText(first->size));
        audioControlView_->show();
        audioParamsView_->show();
        bottomTopConstant_ = 38;
    } else {
        audioControlView_->hide();
        audioParamsView_->hide();
        bottomTopConstant_ = -100;
    }
    // The window ends below its button strip: without the audio area it is that much shorter, and it is never
    // made so small that the strip's buttons leave it.
    const int height = 463 + bottomTopConstant_ + 60;
    // The last call may have left a maximum of 423, below a new minimum of 561, so the cap is
    // lifted first. Minimum and maximum then end equal, which fixes the height and leaves only the
    // width to the user.
    setMaximumHeight(QWIDGETSIZE_MAX);
    setMinimumSize(kMinimumWidth, height);
    setMaximumHeight(height);
    resize(std::max(width(), kMinimumWidth), height);
    // Called directly, because a resize to the same size sends no event and a hidden window gets
    // its event later, while the audio area may have just changed.
    layoutViews();
}

void DownloadInfoWindow::reloadData()
{
    // A row with the keyboard focus hands it to the new rows' selected one.
    const QWidget* focus = QApplication::focusWidget();
    // Has to be read before the old rows are hidden, as hiding a focused row takes the focus from
    // it.
    const bool hadFocus = focus && tableBody_->isAncestorOf(focus);
    // Rows are hidden at once because they stay children of tableBody_ until the event loop
    // deletes them, and would otherwise still be painted.
    for (StreamsCell* row : rows_) {
        tableLayout_->removeWidget(row);
        row->deleteLater();
        row->hide();
    }
    rows_.clear();
    for (QLabel* header : entryTitles_) {
        tableLayout_->removeWidget(header);
        header->deleteLater();
    }
    entryTitles_.clear();
    // Counts titles and rows together, while a row's index counts rows only. With two entries of 2
    // and 3 streams the second title stands at position 3, and the row of index 2 at position 4.
    int position = 0;
    for (qsizetype i = 0; i < datasource_.size(); ++i) {
        const Row& place = datasource_.at(i);
        const std::shared_ptr<VPVideoInfo>& entry = entries_.at(place.entry);
        if (entries_.size() > 1 && place.stream == 0) {
            // Several videos: each entry's title over its rows.
            QLabel* header = label(tableBody_, 12, entry->title);
            header->setFixedHeight(StreamsCell::kRowHeight);
            header->setContentsMargins(14, 0, 14, 0);
            header->setAccessibleName(entry->title);
            tableLayout_->insertWidget(position++, header);
            entryTitles_.append(header);
        }
        auto* row = new StreamsCell(tableBody_);
        row->setIsSelected(false);
        row->setDelegate([this](StreamsCell& cell) { streamStatusDidSelected(cell); });
        row->setIndex(i);
        // Both numbers have to match, since stream numbers start again at 0 in each entry; one row
        // at most is marked.
        if (place.entry == selectedEntry_ && place.stream == selectedIndex_) row->setIsSelected(true);
        row->setInfo(entry->streams.at(place.stream));
        tableLayout_->insertWidget(position++, row);
        rows_.append(row);
    }
    // The new rows show once the layout has run.
    if (hadFocus)
        QTimer::singleShot(0, tableBody_,
                           [body = tableBody_] { AccessibleControl::focusFirst(body, QAccessible::ListItem); });
}

void DownloadInfoWindow::streamStatusDidSelected(StreamsCell& cell)
{
    // An index outside the list leaves the selection and the rows as they are.
    if (cell.index() < 0 || cell.index() >= datasource_.size()) return;
    const Row& place = datasource_.at(cell.index());
    selectedEntry_ = place.entry;
    selectedIndex_ = place.stream;
    // Keeps info_ on the entry of the marked row, because downloadAction builds its task from
    // info_ and not from selectedEntry_.
    info_ = entries_.at(place.entry);
    // The pressed row is deleted later, once its event is over.
    reloadData();
}

void DownloadInfoWindow::downloadAction()
{
    if (info_) {
        // The clamp comes before the cast: -1 turned into quint64 would be 18446744073709551615.
        info_->videoIndex = static_cast<quint64>(std::max<qint64>(0, selectedIndex_));
        if (!info_->audioStreams().isEmpty()) info_->audioIndex = 0;
        const std::shared_ptr<DownloadTask> task = DownloadTask::taskForVideoInfo(info_);
        // The link comes from setDlLink, so the host has to set it before Download is pressed.
        // Link, index and state are all set before the manager gets the task.
        task->setOriginalUrlLink(dlLink_);
        task->setSelectIndex(selectedIndex_);
        task->setState(kDownloadStateAdded);
        DownloadManager::defaultManager().addDownloadTask(task);
        const QString link = task->originalUrlLink();
        // The block holds only a copy of the link and not this window, which is closed below and
        // will normally be deleted before the delay ends.
        DispatchQueue::main()->after(kBeginDelaySeconds, [link] {
            NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kBeginDownloadTaskNoti), nullptr,
                                                                 {{QStringLiteral("url"), link}});
        });
    }
    close();
}

void DownloadInfoWindow::cancelAction()
{
    close();
}

void DownloadInfoWindow::resizeEvent(QResizeEvent*)
{
    layoutViews();
}

void DownloadInfoWindow::layoutViews()
{
    // The video frame covers 60 to 350 and the audio frame 384 to 463, which is where the 463 in
    // the strip and height sums comes from.
    const int w = width();
    const int inner = w - 40;
    videoTitle_->setGeometry(20, 12, inner, 24);
    videoTitleLabel_->setGeometry(30, 40, 200, 18);
    videoView_->setGeometry(20, 60, inner, 290);
    // One point in on each side keeps the rows off the frame's border: 290 less 2 is 288.
    streamsTable_->setGeometry(1, 1, inner - 2, 288);
    const bool audio = bottomTopConstant_ > 0;
    audioTitleLabel_->setVisible(audio);
    audioView_->setVisible(audio);
    audioTitleLabel_->setGeometry(30, 364, 200, 18);
    audioView_->setGeometry(20, 384, inner, 79);
    audioControlView_->setGeometry(0, 0, inner / 2, 79);
    audioFormatLbl_->setGeometry(44, 0, inner / 2 - 44, 79);
    bpsLbl_->setGeometry(inner / 4, 0, inner / 4, 79);
    audioParamsView_->setGeometry(inner / 2, 0, inner / 2, 79);
    capacityLbl_->setGeometry(0, 0, inner / 2 - 16, 79);
    // The strip stands bottomTopConstant below the audio area (38), or moves up over it (-100).
    const int stripTop = 463 + bottomTopConstant_;
    bottomView_->setGeometry(0, stripTop, w, 60);
    confirmView_->setGeometry(w - 20 - 110, 14, 110, 32);
    // Both buttons hang on the right edge: at width 550 Download starts at 420 and Cancel at 294,
    // with 16 between them.
    cancelView_->setGeometry(w - 20 - 110 - 16 - 110, 14, 110, 32);
}
