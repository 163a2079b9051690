// Driver for the fuzz entry points where libFuzzer is not available: runs each seed file given on the command
// line (folders are read file by file), every truncation of it and a fixed number of deterministic
// mutations, so the ordinary test run covers the readers with damaged input. Exits non-zero only by crashing.
#include <cstdint>
#include <cstdio>
#include <random>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// Mutations per seed: enough to hit line ends, separators and bad bytes in every field of a small seed.
constexpr int kMutationsPerSeed = 3000;

void run(const QByteArray& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), static_cast<size_t>(input.size()));
}

void replay(const QByteArray& seed, std::mt19937& random, long* runs)
{
    static const char kBytes[] = {'\r', '\n', ':', ',', '.', '{', '}', '\\', '[', ']', '-', '>', ' ', 'N', '9',
                                  '0',  'e',  '&', 'H', '\0', '\xFF', '\xC3', '\xEF'};
    for (qsizetype n = 0; n <= seed.size(); ++n, ++*runs) run(seed.left(n));
    for (int i = 0; i < kMutationsPerSeed; ++i, ++*runs) {
        QByteArray m = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = m.isEmpty() ? 0 : static_cast<qsizetype>(random() % static_cast<unsigned>(m.size()));
            const char byte = kBytes[random() % sizeof kBytes];
            switch (random() % 4) {
            case 0: if (!m.isEmpty()) m[at] = byte; break;
            case 1: m.insert(at, byte); break;
            case 2: if (!m.isEmpty()) m.remove(at, 1 + static_cast<qsizetype>(random() % 8)); break;
            default: m.insert(at, QByteArray(1 + static_cast<qsizetype>(random() % 24), '9')); break;
            }
        }
        run(m);
    }
}

} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    std::mt19937 random(20240611);
    long runs = 0;
    run(QByteArray());
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(arg).isDir()) {
            for (const QString& name : QDir(arg).entryList(QDir::Files, QDir::Name)) files << QDir(arg).filePath(name);
        } else {
            files << arg;
        }
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 2;
            }
            replay(file.readAll(), random, &runs);
        }
    }
    std::printf("%ld inputs ran\n", runs);
    return 0;
}
