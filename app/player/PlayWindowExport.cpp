#include "player/PlayWindowExport.h"

#include <cmath>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLayout>
#include <QMessageBox>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "av/MediaAsset.h"
#include "av/MediaPlayer.h"
#include "av/VideoDecoder.h"
#include "controls/DarkTheme.h"
#include "controls/ExportProgressPanel.h"
#include "export/QVConvert.h"
#include "foundation/Dispatch.h"
#include "model/QVSource.h"
#include "render/QVVideoSourceReader.h"
#include "player/GifConversion.h"
#include "player/PlayWindow.h"
#include "player/PlayWindowGifSettingsView.h"
#include "player/PlayWindowRules.h"

namespace {

QVError exportError(const QString& text)
{
    return QVError::make(QString::fromLatin1(PlayWindowExport::kErrorDomain), -1, text);
}

bool longEnough(PlayWindow* window)
{
    if (!window || window->filePath().isEmpty())
        return false;
    const double d = PlayWindow::systemDuration(window->filePath());
    return std::isfinite(d) && std::trunc(d) >= PlayWindowRules::kMinimumDuration;
}

struct FrameSources {
    QList<PlayWindowExport::FrameSource> sources;
    int stallMs = PlayWindowExport::kStallMs;
};

FrameSources& frameSources()
{
    static FrameSources state;
    return state;
}

// One GIF export: the writer and grabber are touched on the delivery thread, or once abandoned by the
// stall timer on the main thread, never both (the mutex decides who is done with them).
struct GifJob {
    std::mutex mutex;
    std::shared_ptr<GifConversion> writer;
    std::shared_ptr<void> grabber; // the frame source
    int count = 0;
    QString destination;
    bool finished = false; // saved or abandoned
    QPointer<PlayWindow> window;
    QPointer<ExportProgressPanel> panel;
    QPointer<QTimer> stall;
    PlayWindowExport::Done done;

    // Main thread.
    void end(const std::optional<QVError>& error)
    {
        if (stall) {
            stall->stop();
            stall->deleteLater();
        }
        if (panel) {
            panel->hide();
            panel->deleteLater();
        }
        if (window)
            window->setIsProcessGif(false);
        {
            std::lock_guard lock(mutex);
            grabber.reset();
            writer.reset();
        }
        if (done) {
            auto block = std::move(done);
            done = nullptr;
            block(error);
        }
    }
};

} // namespace

bool PlayWindowExport::isContainer(const QString& path, bool mp3)
{
    const auto asset = MediaAsset::load(path);
    if (!asset.ok() || !asset.value())
        return false;
    const QStringList names = asset.value()->formatName().split(QLatin1Char(','));
    if (mp3)
        return names.contains(QStringLiteral("mp3"));
    return names.contains(QStringLiteral("mp4")) && QFileInfo(path).suffix().compare("mp4", Qt::CaseInsensitive) == 0;
}

QString PlayWindowExport::proposedName(const QString& saveName, const QString& extension)
{
    const QFileInfo info(saveName);
    const QString base = info.suffix().isEmpty() ? saveName : saveName.left(saveName.size() - info.suffix().size() - 1);
    return base + QLatin1Char('.') + extension;
}

QSizeF PlayWindowExport::gifSizeForItem(const QString& item, QSizeF presentationSize, QSizeF customSize)
{
    if (item == QLatin1String("Custom"))
        return customSize;
    QSizeF size;
    if (item != QLatin1String("Origin Size") && PlayWindowRules::sizeFromItem(item, &size))
        return size;
    return presentationSize;
}

bool PlayWindowExport::exportCopy(PlayWindow* window, bool mp3, const QString& destination, Done done)
{
    if (!longEnough(window))
        return false;
    const QString source = window->filePath();
    if (isContainer(source, mp3)) {
        // The save panel has confirmed replacing an existing file.
        if (QFileInfo(destination) != QFileInfo(source))
            QFile::remove(destination);
        const bool copied = QFileInfo(destination) == QFileInfo(source) || QFile::copy(source, destination);
        const std::optional<QVError> error =
            copied ? std::nullopt : std::optional(exportError(QStringLiteral("The file could not be copied.")));
        QTimer::singleShot(0, qApp, [done, error] {
            if (done)
                done(error);
        });
        return true;
    }
    QVError openError;
    auto facade = QVConvert::initWithInputPath(source, &openError);
    if (!facade) {
        QTimer::singleShot(0, qApp, [done, openError] {
            if (done)
                done(openError);
        });
        return true;
    }
    facade->setIsOnlyConvertFile(true);
    QPointer<ExportProgressPanel> panel = ExportProgressPanel::panel(window);
    const QString title = mp3 ? QStringLiteral("Saving MP3...") : QStringLiteral("Saving MP4...");
    panel->setTitleString(title);
    panel->setProgress(0);
    panel->show();
    const QSizeF size = window->videoSize().isEmpty() ? QSizeF(1280, 720) : window->videoSize();
    auto keep = std::make_shared<std::shared_ptr<QVConvert>>(facade);
    facade->convertFileWithOutputPath(
        destination, mp3 ? QString() : QStringLiteral("H264"), size, mp3 ? 0.0f : 30.0f, mp3 ? 0 : 4000,
        mp3 ? QStringLiteral("MP3") : QStringLiteral("AAC"), 44100, QStringLiteral("Stereo"), 128,
        [panel](float progress, float) {
            if (panel)
                panel->setProgress(progress);
        },
        [panel, done, keep, destination](bool success, const std::optional<QVError>& error) {
            if (panel) {
                panel->hide();
                panel->deleteLater();
            }
            std::optional<QVError> failure;
            if (!success || !QFileInfo::exists(destination))
                failure = error ? *error : exportError(QStringLiteral("The file could not be converted."));
            keep->reset();
            if (done)
                done(failure);
        });
    return true;
}

bool PlayWindowExport::exportGif(PlayWindow* window, const QString& destination, int fps, QSizeF size, Done done)
{
    if (!longEnough(window) || fps <= 0)
        return false;
    auto job = std::make_shared<GifJob>();
    job->window = window;
    job->done = std::move(done);
    job->destination = destination;
    window->setIsProcessGif(true);

    job->panel = ExportProgressPanel::panel(window);
    job->panel->setTitleString(QStringLiteral("Saving GIF..."));
    job->panel->setProgress(0);
    job->panel->show();

    const double d = PlayWindow::systemDuration(window->filePath());
    job->count = PlayWindowRules::gifFrameCount(d, fps);
    job->writer = std::make_shared<GifConversion>();
    job->writer->setLoopCount(0);
    job->writer->setCount(job->count);
    job->writer->setGifURL(QUrl::fromLocalFile(destination));
    const QList<double> times = PlayWindowRules::gifFrameTimes(job->count, fps, d);
    const double delay = 1.0 / fps;
    const PlayWindowExport::FrameDelivery deliver = [job, delay](int index, const QImage& image, bool last) {
        std::optional<std::optional<QVError>> outcome;
        {
            std::lock_guard lock(job->mutex);
            if (job->finished || !job->writer)
                return;
            if (!image.isNull())
                job->writer->addImageToGif(image, delay);
            if (last || index >= job->count - 1) {
                job->finished = true;
                job->writer->saveWithComplention([&outcome](const std::optional<QVError>& error) { outcome = error; });
            }
        }
        const float progress = float(index) / float(std::max(job->count, 1));
        DispatchQueue::main()->async([job, progress, outcome] {
            if (job->panel)
                job->panel->setProgress(progress);
            if (outcome)
                job->end(*outcome);
            else if (job->stall)
                job->stall->start();
        });
    };

    auto* stall = new QTimer(qApp);
    stall->setSingleShot(true);
    stall->setInterval(frameSources().stallMs);
    job->stall = stall;
    QObject::connect(stall, &QTimer::timeout, qApp, [job] {
        {
            std::lock_guard lock(job->mutex);
            if (job->finished)
                return;
            job->finished = true;
            if (job->writer)
                job->writer->saveWithComplention({});
        }
        QFile::remove(job->destination);
        job->end(exportError(QStringLiteral("No frame came for 10 seconds.")));
    });
    stall->start();

    QList<FrameSource> sources = frameSources().sources;
    if (sources.isEmpty())
        sources = {grabberFrames, readerFrames};
    std::shared_ptr<void> keep;
    for (const FrameSource& source : sources) {
        if ((keep = source(window->filePath(), times, size, deliver)))
            break;
    }
    {
        std::lock_guard lock(job->mutex);
        job->grabber = keep;
    }
    if (!keep) {
        {
            std::lock_guard lock(job->mutex);
            job->finished = true;
            job->writer->saveWithComplention({});
        }
        QFile::remove(destination);
        job->end(exportError(QStringLiteral("The video cannot be read.")));
    }
    return true;
}

void PlayWindowExport::setFrameSources(QList<FrameSource> sources, int stallMs)
{
    frameSources().sources = std::move(sources);
    frameSources().stallMs = stallMs;
}

std::shared_ptr<void> PlayWindowExport::grabberFrames(const QString& path, const QList<double>& times, QSizeF size,
                                                      FrameDelivery deliver)
{
    auto grabber = VideoDecoder::decoderWithVideoPath(path);
    if (!grabber)
        return nullptr;
    const int count = int(times.size());
    std::vector<double> capped;
    capped.reserve(times.size());
    for (double t : times)
        capped.push_back(std::min(t, double(grabber->duration())));
    grabber->asyncFetchImageWithtimes(capped, size,
                                      [deliver, count](size_t index, float, const QImage& image, const std::optional<QVError>&) {
                                          deliver(int(index), image, int(index) >= count - 1);
                                      });
    return grabber;
}

std::shared_ptr<void> PlayWindowExport::readerFrames(const QString& path, const QList<double>& times, QSizeF size,
                                                     FrameDelivery deliver)
{
    auto source = QVSource::initWithFilePath(path);
    if (!source)
        return nullptr;
    auto reader = std::dynamic_pointer_cast<QVVideoSourceReader>(QVSourceReader::sourceReaderForSource(source, size));
    if (!reader)
        return nullptr;
    auto answered = std::make_shared<std::atomic<int>>(0);
    DispatchQueue::global()->async([reader, times, deliver, answered] {
        reader->generateCGImagesAsynchronouslyForTimes(
            times, [deliver, answered](double, const QImage& image, double, bool finished, const std::optional<QVError>& error) {
                deliver(answered->fetch_add(1), image, finished);
            });
    });
    return reader;
}

QFileDialog* PlayWindowExport::savePanel(PlayWindow* window, int code)
{
    static const char* titles[] = {"Export to MP3", "Export to MP4", "Export to GIF"};
    static const char* extensions[] = {"mp3", "mp4", "gif"};
    if (code < 0 || code > 2)
        return nullptr;
    auto* panel = new QFileDialog(window, QString::fromLatin1(titles[code]), QDir::homePath() + QStringLiteral("/Desktop"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setPalette(DarkTheme::palette());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const QString extension = QString::fromLatin1(extensions[code]);
    panel->setNameFilter(extension.toUpper() + QStringLiteral(" (*.") + extension + QLatin1Char(')'));
    panel->setDefaultSuffix(extension);
    panel->selectFile(proposedName(window->saveName(), extension));
    if (code == 2) {
        auto* settings = new PlayWindowGifSettingsView(window->videoSize(), PlayWindow::systemDuration(window->filePath()), panel);
        settings->setObjectName(QStringLiteral("gifSettings"));
        if (QLayout* layout = panel->layout())
            layout->addWidget(settings);
    }
    return panel;
}

PlayWindowGifSettingsView* PlayWindowExport::gifSettingsOf(QFileDialog* panel)
{
    // By name and dynamic_cast: the view has no meta-object of its own, so findChild<> would take any widget.
    return panel ? dynamic_cast<PlayWindowGifSettingsView*>(panel->findChild<QWidget*>(QStringLiteral("gifSettings")))
                 : nullptr;
}

void PlayWindowExport::runChoice(PlayWindow* window, int code)
{
    if (!longEnough(window) || code < 0 || code > 2)
        return;
    if (window->isPlaying()) {
        window->playAction();
        QPointer<PlayWindow> self(window);
        QTimer::singleShot(PlayWindow::kSpeedDelayMs, window, [self, code] {
            if (self)
                runChoice(self, code);
        });
        return;
    }
    QFileDialog* panel = savePanel(window, code);
    QPointer<PlayWindow> self(window);
    QObject::connect(panel, &QFileDialog::fileSelected, window, [self, panel, code](const QString& file) {
        if (!self)
            return;
        const Done report = [self](const std::optional<QVError>& error) {
            if (!error || !self)
                return;
            auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Note"), QStringLiteral("The export failed."),
                                          QMessageBox::Ok, self);
            alert->setInformativeText(error->localizedDescription());
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->open();
        };
        if (code == 2) {
            auto* settings = gifSettingsOf(panel);
            const QSizeF size = settings ? settings->chosenSize() : self->videoSize();
            exportGif(self, file, settings ? settings->fps() : 11, size, report);
        } else {
            exportCopy(self, code == 0, file, report);
        }
    });
    panel->open();
}
