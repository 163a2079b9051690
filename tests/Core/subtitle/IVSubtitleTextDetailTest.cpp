// The one-pass line and SRT block readers, checked against the plain split-based rules they replace over
// many generated texts (mixed CR LF, lone line feeds, lone carriage returns, runs of empty lines).
#include <random>

#include <gtest/gtest.h>

#include <QStringList>

#include "subtitle/IVSubtitleTextDetail.h"

using namespace subtitle_detail;

namespace {

// The rules as splits: every line end made CR LF, then split at CR LF.
QStringList referenceLines(QString text, LineEnds ends)
{
    // The order matters: turning CR LF into LF first keeps the second replacement from making CR
    // CR LF out of it. Lone carriage returns stay in the line. With CRLF alone, lone line feeds
    // stay as well.
    if (ends == LineEnds::CRLFOrLF) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    }
    return text.split(QStringLiteral("\r\n"));
}

QList<SrtBlock> referenceBlocks(const QString& text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QList<SrtBlock> blocks;
    // Three line ends in a row leave one at the front of the next piece, so that block's lines
    // shift by one and it usually fails the test below.
    for (const QString& block : normalised.split(QStringLiteral("\r\n\r\n"))) {
        const QStringList lines = block.split(QStringLiteral("\r\n"));
        if (lines.size() < 3 || !lines.at(1).contains(QLatin1String(" --> "))) continue;
        QString timeLine = lines.at(1);
        // Decimal commas become points before timeValue sees the pieces.
        timeLine.replace(u',', u'.');
        const QStringList pieces = timeLine.split(QStringLiteral(" --> "));
        // With several arrows in the line the first and last pieces count: a --> b --> c gives a
        // and c. Text lines after the second are ignored.
        blocks.append({timeValue(pieces.first()), timeValue(pieces.last()), lines.at(2),
                       lines.size() > 3 ? lines.at(3) : QString()});
    }
    return blocks;
}

QStringList splitterLines(const QString& text, LineEnds ends)
{
    QStringList out;
    LineSplitter splitter(text, ends);
    // The view refers to characters it does not own, so the lines are copied into strings before
    // they are collected.
    QStringView line;
    while (splitter.next(&line)) out.append(line.toString());
    return out;
}

QList<SrtBlock> readerBlocks(const QString& text)
{
    QList<SrtBlock> out;
    SrtBlockReader reader(text);
    // One block object is reused for the whole text, so a second line left over from an earlier
    // block would show up as a difference from the reference.
    SrtBlock block;
    while (reader.next(&block)) out.append(block);
    return out;
}

// Texts of random pieces that SRT files are made of, line ends of every kind among them.
QString randomText(std::mt19937& gen)
{
    // CR LF and LF are listed twice, making 5 of the 13 pieces line ends, so that empty lines and
    // whole blocks come up often enough. A lone CR followed by LF also forms a pair.
    static const char* const kPieces[] = {"\r\n", "\n", "\r", "\r\n", "\n", "1", " --> ", "00:00:01,500",
                                          "0:02", "Hi", "", "-->", " "};
    // Both bounds are included, hence the minus one. A count of 0 gives an empty text.
    std::uniform_int_distribution<int> count(0, 24), piece(0, std::size(kPieces) - 1);
    QString out;
    for (int n = count(gen); n > 0; --n) out += QLatin1String(kPieces[piece(gen)]);
    return out;
}

} // namespace

TEST(LineSplitter, givesTheLinesOfASplitAtTheLineEnds)
{
    // Line ends separate rather than terminate: a text with n of them has n + 1 lines, so an empty
    // text is one empty line and a final line end adds another.
    const struct {
        const char* text;
        LineEnds ends;
        QStringList lines;
    } cases[] = {
        {"", LineEnds::CRLFOrLF, {""}},
        {"a", LineEnds::CRLFOrLF, {"a"}},
        {"a\r\n", LineEnds::CRLFOrLF, {"a", ""}},
        {"a\nb\r\nc", LineEnds::CRLFOrLF, {"a", "b", "c"}},
        {"a\r\r\nb\rc", LineEnds::CRLFOrLF, {"a\r", "b\rc"}},
        {"\n\n", LineEnds::CRLFOrLF, {"", "", ""}},
        {"a\nb\r\nc\n", LineEnds::CRLF, {"a\nb", "c\n"}},
        {"\r\n\n\r\n", LineEnds::CRLF, {"", "\n", ""}},
    };
    for (const auto& c : cases) {
        // Percent encoding makes the line ends visible in a failure message.
        EXPECT_EQ(splitterLines(QString::fromLatin1(c.text), c.ends), c.lines) << QByteArray(c.text).toPercentEncoding().constData();
    }

    // The fixed seed repeats the same texts on each run with the same standard library.
    std::mt19937 gen(36);
    for (int n = 0; n < 4000; ++n) {
        const QString text = randomText(gen);
        for (const LineEnds ends : {LineEnds::CRLF, LineEnds::CRLFOrLF})
            ASSERT_EQ(splitterLines(text, ends), referenceLines(text, ends)) << text.toUtf8().toPercentEncoding().constData();
    }
}

TEST(SrtBlockReader, readsTheBlocksOfASplitAtEmptyLines)
{
    std::mt19937 gen(15);
    int withBlocks = 0;
    for (int n = 0; n < 20000; ++n) {
        const QString text = randomText(gen);
        const QList<SrtBlock> expected = referenceBlocks(text), actual = readerBlocks(text);
        // Must be fatal, because the loop reads both lists by the same index.
        ASSERT_EQ(actual.size(), expected.size()) << text.toUtf8().toPercentEncoding().constData();
        for (qsizetype i = 0; i < actual.size(); ++i) {
            // Compared exactly, so the reader has to reach the same double that timeValue gives
            // for the split pieces.
            EXPECT_EQ(actual[i].start, expected[i].start);
            EXPECT_EQ(actual[i].end, expected[i].end);
            EXPECT_EQ(actual[i].text, expected[i].text);
            EXPECT_EQ(actual[i].subText, expected[i].subText);
        }
        withBlocks += actual.isEmpty() ? 0 : 1;
    }
    // The generated texts must exercise the reader, not only its skipping.
    EXPECT_GT(withBlocks, 500);
}
