/*
 * Turns main's arguments into Qt strings and answers the two information options from them,
 * writing to a stream the caller chooses. An answer comes back as exit code 0, and an empty
 * optional means that the program goes on.
 */
#include "shell/CommandLine.h"

QStringList CommandLine::fromArgv(int argc, char** argv)
{
    QStringList words;
    for (int i = 0; i < argc; ++i) words.append(QString::fromLocal8Bit(argv[i]));
    return words;
}

std::optional<int> CommandLine::answerInformationOption(const QStringList& arguments, std::FILE* out)
{
    // Starts at 1 because word 0 is the program. The first option found wins, so "--version
    // --help" prints the version alone, while in "-- --help" the second word is a file name and
    // prints nothing.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == QLatin1String("--")) break;
        QString text;
        if (word == QLatin1String("--help") || word == QLatin1String("-h"))
            text = usage();
        else if (word == QLatin1String("--version"))
            text = versionLine() + QLatin1Char('\n');
        else
            continue;
        const QByteArray bytes = text.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
        // Flushed here so that the text is out however the caller then ends the process.
        std::fflush(out);
        return 0;
    }
    return std::nullopt;
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: quellix-converter [OPTION...] [--] [FILE...]\n"
        "       quellix-converter --edit [PROJECT-FOLDER] [FILE...]\n"
        "\n"
        "Converts video and audio files. The FILEs open in player windows; when the program is running\n"
        "already, they are handed to it.\n"
        "\n"
        "Options:\n"
        "  --action=convert   add the FILEs to the conversion list instead\n"
        "  --edit             the video editor alone, on PROJECT-FOLDER (or a new project), with the FILEs\n"
        "  -h, --help         show this help and exit\n"
        "  --version          show the version and exit\n"
        "  --                 end of the options: every later word is a FILE\n");
}

QString CommandLine::versionLine()
{
    return QStringLiteral("quellix-converter " QUELLIX_VERSION);
}
