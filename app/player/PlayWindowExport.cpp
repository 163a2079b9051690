#include "player/PlayWindowExport.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLayout>
#include <QStandardPaths>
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
#include "FFmpegCodec/Command/FFMpegCommand.h"
#include "foundation/Dispatch.h"
#include "model/QVSource.h"
#include "render/QVVideoSourceReader.h"
#include "system/FileManagerReveal.h"
#include "player/GifConversion.h"
#include "player/PlayWindow.h"
#include "player/PlayWindowGifSettingsView.h"
#include "player/PlayWindowRules.h"
#include "player/PlayerExportJobs.h"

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
    // The partial file the writer fills, moved over the destination when the GIF is whole.
    std::shared_ptr<PlayerExportJobs::Job> save;
    uint64_t token = 0;
    bool finished = false; // saved or abandoned
    // The application's end: every later delivery drops the writer (set without the mutex).
    std::atomic<bool> abandoned{false};
    // A frame is being written: the stall limit counts only the time spent waiting for the source.
    std::atomic<bool> writing{false};
    std::function<void(bool)> lock;
    QPointer<ExportProgressPanel> panel;
    QPointer<QTimer> stall;
    PlayWindowExport::Done done;

    // Main thread.
    void end(std::optional<QVError> error)
    {
        PlayerExportJobs::remove(token);
        if (error)
            save->discard();
        else
            error = save->commit();
        if (stall) {
            stall->stop();
            stall->deleteLater();
        }
        if (panel) {
            panel->hide();
            panel->deleteLater();
        }
        if (lock) {
            auto unlock = std::move(lock);
            lock = nullptr;
            unlock(false);
        }
        std::shared_ptr<void> source;
        {
            std::lock_guard guard(mutex);
            source = std::move(grabber);
            writer.reset();
        }
        source.reset(); // outside the lock: a reader's teardown may wait for its own thread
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
    saveFile(window, window->filePath(), destination, mp3, std::move(done));
    return true;
}

void PlayWindowExport::saveMP4(QWidget* window, const QString& source, const QString& destination, Done done)
{
    saveFile(window, source, destination, false, std::move(done));
}

void PlayWindowExport::saveMP3(QWidget* window, const QString& source, const QString& destination, Done done)
{
    saveFile(window, source, destination, true, std::move(done));
}

void PlayWindowExport::saveFile(QWidget* window, const QString& source, const QString& destination, bool mp3, Done done)
{
    const bool already = isContainer(source, mp3);
    if (QFileInfo(destination) == QFileInfo(source)) {
        // The file itself: nothing to do when it already is what was asked; a conversion never writes over
        // the file it reads.
        const std::optional<QVError> error =
            already ? std::nullopt
                    : std::optional(exportError(QStringLiteral("The file cannot be saved over itself: choose another name.")));
        QTimer::singleShot(0, qApp, [done, error] {
            if (done)
                done(error);
        });
        return;
    }
    // The panel is made and read on the main thread; workers only pass its holder back to the main queue.
    auto panel = std::make_shared<QPointer<ExportProgressPanel>>(ExportProgressPanel::panel(window));
    (*panel)->setTitleString(mp3 ? QStringLiteral("Saving MP3...") : QStringLiteral("Saving MP4..."));
    (*panel)->setProgress(0);
    (*panel)->show();
    auto job = std::make_shared<PlayerExportJobs::Job>(destination);
    const uint64_t token = PlayerExportJobs::add(job);
    auto finish = [panel, done, token](const std::optional<QVError>& error) {
        DispatchQueue::main()->async([panel, done, token, error] {
            PlayerExportJobs::remove(token);
            if (*panel) {
                (*panel)->hide();
                (*panel)->deleteLater();
            }
            if (done)
                done(error);
        });
    };
    if (already) {
        DispatchQueue::global()->async([source, job, panel, finish] {
            QString reason;
            if (!job->createPartial(&reason)) {
                finish(exportError(QStringLiteral("The file could not be saved: %1").arg(reason)));
                return;
            }
            QFile in(source);
            QFile out(job->partial());
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
                const QString why = in.isOpen() ? out.errorString() : in.errorString();
                job->discard();
                finish(exportError(QStringLiteral("The file could not be copied: %1").arg(why)));
                return;
            }
            const qint64 total = std::max<qint64>(1, in.size());
            constexpr qint64 kChunk = 4 << 20; // large enough for disk speed, small enough for steady progress
            QByteArray chunk;
            qint64 copied = 0;
            int lastStep = -1;
            while (!job->isCancelled() && !(chunk = in.read(kChunk)).isEmpty()) {
                if (out.write(chunk) != chunk.size())
                    break;
                copied += chunk.size();
                if (const int step = int(copied * 100 / total); step != lastStep) {
                    lastStep = step;
                    const float progress = float(copied) / float(total);
                    DispatchQueue::main()->async([panel, progress] {
                        if (*panel)
                            (*panel)->setProgress(progress);
                    });
                }
            }
            const bool whole = copied == in.size() && out.flush();
            out.close();
            if (!whole) {
                job->discard();
                finish(exportError(QStringLiteral("The file could not be copied: %1").arg(out.errorString())));
                return;
            }
            finish(job->commit());
        });
        return;
    }
    auto command = FFMpegCommand::create();
    // The running command is held by the command registry, and its completion holds the job: a strong
    // hold here would make a cycle that outlives the save.
    job->setStop([weak = std::weak_ptr<FFMpegCommand>(command)] {
        if (const auto running = weak.lock())
            running->stopRuning();
    });
    auto progress = [panel](float value) {
        if (*panel)
            (*panel)->setProgress(value);
    };
    auto completion = [job, finish](const std::optional<QVError>& error) {
        if (error) {
            job->discard();
            finish(exportError(error->localizedDescription()));
            return;
        }
        finish(job->commit());
    };
    if (mp3)
        command->exportMP3WithPath(source, job->partial(), progress, completion);
    else
        command->remuxToMP4WithPath(source, job->partial(), progress, completion);
}

bool PlayWindowExport::exportGif(PlayWindow* window, const QString& destination, int fps, QSizeF size, Done done)
{
    if (!longEnough(window) || fps <= 0)
        return false;
    GifRequest request;
    request.path = window->filePath();
    request.duration = PlayWindow::systemDuration(window->filePath());
    request.destination = destination;
    request.fps = fps;
    request.size = size;
    QPointer<PlayWindow> self(window);
    return exportGifFile(window, request, [self](bool locked) {
        if (self)
            self->setIsProcessGif(locked);
    }, std::move(done));
}

bool PlayWindowExport::exportGifFile(QWidget* window, const GifRequest& request, std::function<void(bool)> lock,
                                     Done done)
{
    if (request.fps <= 0 || request.path.isEmpty())
        return false;
    if (QFileInfo(request.destination) == QFileInfo(request.path)) {
        // The GIF is written beside its destination and moved in at the end: never over the file it reads.
        QTimer::singleShot(0, qApp, [done] {
            if (done)
                done(exportError(QStringLiteral("The file cannot be saved over itself: choose another name.")));
        });
        return true;
    }
    auto job = std::make_shared<GifJob>();
    job->lock = std::move(lock);
    job->done = std::move(done);
    job->save = std::make_shared<PlayerExportJobs::Job>(request.destination);
    job->token = PlayerExportJobs::add(job->save);
    // The application's end: the writer is dropped (and its file with it) wherever the frames are.
    std::weak_ptr<GifJob> weakJob = job;
    job->save->setStop([weakJob] {
        const auto gif = weakJob.lock();
        if (!gif)
            return;
        // Without waiting for a frame being written: the partial file loses its name now, and the writer (with
        // its unnamed file) is dropped by the next delivery.
        gif->abandoned = true;
        QFile::remove(gif->save->partial());
    });
    if (job->lock)
        job->lock(true);

    job->panel = ExportProgressPanel::panel(window);
    job->panel->setTitleString(QStringLiteral("Saving GIF..."));
    job->panel->setProgress(0);
    job->panel->show();

    const double d = request.duration;
    job->count = PlayWindowRules::gifFrameCount(d, request.fps);
    job->writer = std::make_shared<GifConversion>();
    job->writer->setLoopCount(0);
    job->writer->setCount(job->count);
    job->writer->setGifURL(QUrl::fromLocalFile(job->save->partial()));
    const QList<double> times = PlayWindowRules::gifFrameTimes(job->count, request.fps, d);
    const double delay = 1.0 / request.fps;
    // Progress against the time of the frame, at least 1 s.
    const double span = std::max(1.0, d);
    const PlayWindowExport::FrameDelivery deliver = [job, delay, times, span](int index, const QImage& image, bool last,
                                                                              const std::optional<QVError>& error) {
        std::optional<std::optional<QVError>> outcome;
        {
            std::lock_guard lock(job->mutex);
            if (job->abandoned && !job->finished) {
                job->finished = true;
                job->writer.reset();
            }
            if (job->finished || !job->writer)
                return;
            if (error) {
                job->finished = true;
                job->writer->saveWithComplention({});
                outcome = error;
            } else {
                if (!image.isNull()) {
                    job->writing = true;
                    job->writer->addImageToGif(image, delay);
                    job->writing = false;
                }
                if (last || index >= job->count - 1) {
                    job->finished = true;
                    job->writer->saveWithComplention([&outcome](const std::optional<QVError>& saved) { outcome = saved; });
                }
            }
        }
        const double at = index >= 0 && index < times.size() ? times[index] : 0;
        const float progress = outcome ? 1.0f : float(at / span);
        DispatchQueue::main()->async([job, progress, outcome] {
            if (job->panel)
                job->panel->setProgress(progress);
            if (outcome) {
                job->end(*outcome);
            } else if (job->stall) {
                job->stall->start();
            }
        });
    };

    auto* stall = new QTimer(qApp);
    stall->setSingleShot(true);
    stall->setInterval(frameSources().stallMs);
    job->stall = stall;
    QObject::connect(stall, &QTimer::timeout, qApp, [job] {
        if (job->writing) {
            job->stall->start();
            return;
        }
        {
            std::lock_guard lock(job->mutex);
            if (job->finished)
                return;
            job->finished = true;
            if (job->writer)
                job->writer->saveWithComplention({});
        }
        job->end(exportError(QStringLiteral("The video stopped giving pictures: the GIF was not saved.")));
    });
    stall->start();

    QList<FrameSource> sources = request.sources;
    if (sources.isEmpty())
        sources = frameSources().sources;
    if (sources.isEmpty())
        sources = {grabberFrames, readerFrames};
    std::shared_ptr<void> keep;
    for (const FrameSource& source : sources) {
        if ((keep = source(request.path, times, request.size, deliver)))
            break;
    }
    {
        std::lock_guard lock(job->mutex);
        if (!job->finished)
            job->grabber = keep;
    }
    if (!keep) {
        {
            std::lock_guard lock(job->mutex);
            job->finished = true;
            job->writer->saveWithComplention({});
        }
        job->end(exportError(QStringLiteral("The video cannot be read.")));
    }
    return true;
}

void PlayWindowExport::setFrameSources(QList<FrameSource> sources, int stallMs)
{
    frameSources().sources = std::move(sources);
    frameSources().stallMs = stallMs;
}

QList<PlayWindowExport::FrameSource> PlayWindowExport::configuredFrameSources()
{
    return frameSources().sources;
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
                                          deliver(int(index), image, int(index) >= count - 1, std::nullopt);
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
                // The time-out report comes with no picture and no last flag; it ends the export too.
                deliver(error ? answered->load() : answered->fetch_add(1), image, finished, error);
            });
    });
    return reader;
}

QFileDialog* PlayWindowExport::savePanel(PlayWindow* window, int code)
{
    return savePanelFor(window, window->saveName(), code, window->videoSize(),
                        code == 2 ? PlayWindow::systemDuration(window->filePath()) : 0);
}

QFileDialog* PlayWindowExport::savePanelFor(QWidget* window, const QString& saveName, int code, QSizeF videoSize,
                                            double duration, const QStringList& qualityItems)
{
    static const char* titles[] = {"Export to MP3", "Export to MP4", "Export to GIF"};
    static const char* extensions[] = {"mp3", "mp4", "gif"};
    if (code < 0 || code > 2)
        return nullptr;
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    auto* panel = new QFileDialog(window, QCoreApplication::translate("Localizable", titles[code]), desktop);
    panel->setObjectName(QStringLiteral("savePanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setPalette(DarkTheme::palette());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const QString extension = QString::fromLatin1(extensions[code]);
    panel->setNameFilter(extension.toUpper() + QStringLiteral(" (*.") + extension + QLatin1Char(')'));
    panel->setDefaultSuffix(extension);
    panel->selectFile(proposedName(saveName, extension));
    if (code == 2) {
        auto* settings = new PlayWindowGifSettingsView(videoSize, duration, qualityItems, panel);
        settings->setObjectName(QStringLiteral("gifSettings"));
        if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
            grid->addWidget(settings, grid->rowCount(), 0, 1, grid->columnCount());
        else if (QLayout* layout = panel->layout())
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
        const Done report = [self, file](const std::optional<QVError>& error) {
            if (!error) {
                FileManagerReveal::shared().showItem(file);
                return;
            }
            if (!self)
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
