#pragma once

#include <cstdio>
#include <optional>

#include <QStringList>

// The options answered before the interface starts: "--help" prints the usage and "--version" the version
// to standard output, and the process ends with 0 without the interface and without asking the running
// instance. "--" ends the options: every later word is a file, "-x.mp4" too.
class CommandLine {
public:
    // The program's words (the first is the program) from main's argument vector.
    static QStringList fromArgv(int argc, char** argv);
    // The exit code when an option was answered (printed to `out`); nothing when the program goes on.
    static std::optional<int> answerInformationOption(const QStringList& arguments, std::FILE* out);
    static QString usage();
    static QString versionLine();
};
