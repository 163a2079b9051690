// quellix-convert INPUT OUTPUT [options]: one file through the engine's conversion job (open, probe, project,
// export, move into place) with a QCoreApplication and no window. Progress goes to stderr unless --quiet; the
// path the output was placed at (the next free name when OUTPUT exists) is printed on stdout.
// Exit status: 0 converted, 1 the conversion failed, 2 bad arguments.

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "export/QVConvertJob.h"
#include "foundation/Dispatch.h"

namespace {

// One row of kFormats. Plain literals let the whole table be constexpr; main turns a codec into a
// string only when its option is absent.
struct FormatDefaults {
    const char* name;
    const char* videoCodec;
    const char* audioCodec;
};

// The formats --format names, with the codecs they are written with unless the options say otherwise.
constexpr FormatDefaults kFormats[] = {
    {"MP4", "H264", "AAC"},
    {"MOV", "H264", "AAC"},
    {"M4V", "H264", "AAC"},
};

// Letter case is ignored, so "mov" finds the MOV row. The result points into the static table and
// needs no freeing; null means that no row has the name, which main reports with status 2.
const FormatDefaults* formatNamed(const QString& name)
{
    for (const FormatDefaults& f : kFormats)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

} // namespace

// Checks the arguments before any job exists, so the checks that return 2 do so with no folder
// made. After that the outcome travels through the observer: its callbacks end the event loop, and
// `status`, not the result of exec(), becomes the exit status.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("quellix-convert"));
    DispatchQueue::attachMainQueue();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Converts one media file without a window."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("The file to convert."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("Where the output goes."));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("MP4 (default), MOV or M4V."),
                                    QStringLiteral("NAME"), QStringLiteral("MP4"));
    const QCommandLineOption videoCodec(QStringLiteral("video-codec"), QStringLiteral("The picture codec; empty: sound only."),
                                        QStringLiteral("CODEC"));
    const QCommandLineOption audioCodec(QStringLiteral("audio-codec"), QStringLiteral("The sound codec."), QStringLiteral("CODEC"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The largest picture, WxH (the source's by default)."),
                                  QStringLiteral("WxH"));
    const QCommandLineOption fps(QStringLiteral("fps"), QStringLiteral("Pictures per second (30)."), QStringLiteral("N"),
                                 QStringLiteral("30"));
    const QCommandLineOption videoBitRate(QStringLiteral("video-bitrate"), QStringLiteral("kbit/s (12000)."),
                                          QStringLiteral("KBPS"), QStringLiteral("12000"));
    const QCommandLineOption audioBitRate(QStringLiteral("audio-bitrate"), QStringLiteral("kbit/s (128)."),
                                          QStringLiteral("KBPS"), QStringLiteral("128"));
    const QCommandLineOption sampleRate(QStringLiteral("sample-rate"), QStringLiteral("Hz (44100)."), QStringLiteral("HZ"),
                                        QStringLiteral("44100"));
    const QCommandLineOption channels(QStringLiteral("channels"), QStringLiteral("Mono, Stereo (default) or 5.1."),
                                      QStringLiteral("LAYOUT"), QStringLiteral("Stereo"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No progress on stderr."));
    parser.addOptions({format, videoCodec, audioCodec, size, fps, videoBitRate, audioBitRate, sampleRate, channels, quiet});
    // process() ends the program itself for --help and for an unknown option, so the checks below
    // see only options declared above.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "quellix-convert: INPUT and OUTPUT are needed (--help)\n");
        return 2;
    }
    const FormatDefaults* defaults = formatNamed(parser.value(format));
    if (!defaults) {
        std::fprintf(stderr, "quellix-convert: unknown format %s\n", qPrintable(parser.value(format)));
        return 2;
    }
    QVConvertJobSettings settings;
    // isSet() decides, not the value: an explicitly empty --video-codec stays empty, for sound
    // only, instead of falling back to the format's codec.
    settings.videoCodec = parser.isSet(videoCodec) ? parser.value(videoCodec) : QLatin1String(defaults->videoCodec);
    settings.audioCodec = parser.isSet(audioCodec) ? parser.value(audioCodec) : QLatin1String(defaults->audioCodec);
    if (parser.isSet(size)) {
        const QStringList sides = parser.value(size).split(QLatin1Char('x'));
        // The flags start false, so a wrong number of parts fails the same test as a part that is
        // no integer. "1280x720" gives 1280 by 720; "1280" has one part, and "0x720" parses but
        // makes an empty size, so both are refused.
        bool w = false, h = false;
        if (sides.size() == 2) settings.size = QSizeF(sides[0].toInt(&w), sides[1].toInt(&h));
        if (!w || !h || settings.size.isEmpty()) {
            std::fprintf(stderr, "quellix-convert: --size takes WxH\n");
            return 2;
        }
    }
    bool ok = true;
    // A bad value only clears `ok`, so the four rates are all read and share one message. Writing
    // !(v > 0) also refuses NaN, for which v <= 0 would be false.
    const auto number = [&](const QCommandLineOption& option) {
        bool good = false;
        const double v = parser.value(option).toDouble(&good);
        if (!good || !(v > 0)) ok = false;
        return v;
    };
    settings.fps = float(number(fps));
    settings.videoBitRate = int(number(videoBitRate));
    settings.audioBitRate = int(number(audioBitRate));
    settings.sampleRate = int(number(sampleRate));
    settings.channel = parser.value(channels);
    if (!ok) {
        std::fprintf(stderr, "quellix-convert: rates are positive numbers\n");
        return 2;
    }

    QVConvertJobRecord record;
    record.inputPath = QFileInfo(args[0]).absoluteFilePath();
    record.outputPath = QFileInfo(args[1]).absoluteFilePath();
    record.output = settings;
    QDir().mkpath(QFileInfo(record.outputPath).path());

    const bool showProgress = !parser.isSet(quiet);
    // Failure is the starting value and only `finished` sets 0, so leaving the loop in any other
    // way still returns 1.
    int status = 1;
    QVConvertJobObserver observer;
    observer.progress = [showProgress](float fraction, float secondsLeft) {
        // The carriage return rewrites the same line, and the minimum widths keep the figures in
        // place; a fraction of 0.5 shows as 50.0 %.
        if (showProgress) std::fprintf(stderr, "\r%5.1f %%  %6.1f s left", fraction * 100.0, secondsLeft);
    };
    observer.finished = [&status, showProgress](const QString& placed) {
        if (showProgress) std::fprintf(stderr, "\n");
        // Only the path goes to stdout here, so a script can read it while progress and errors
        // stay on stderr.
        std::printf("%s\n", qPrintable(QDir::toNativeSeparators(placed)));
        status = 0;
        QCoreApplication::exit(0);
    };
    observer.failed = [showProgress](const QVError& error) {
        if (showProgress) std::fprintf(stderr, "\n");
        std::fprintf(stderr, "quellix-convert: %s\n", qPrintable(error.localizedDescription()));
        QCoreApplication::exit(1);
    };
    const auto job = QVConvertJob::create(std::move(record), std::move(observer));
    // QCoreApplication::exit() acts only on a running loop, so the code relies on `finished` or
    // `failed` being called once app.exec() runs, not from inside start().
    job->start();
    app.exec();
    if (status == 0) {
        // A warning leaves the status at 0: the output was placed, and the note goes to stderr.
        if (const auto warning = job->warning()) std::fprintf(stderr, "quellix-convert: %s\n", qPrintable(*warning));
    }
    return status;
}
