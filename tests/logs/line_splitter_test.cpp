/*
 * Feeds one byte string to a LineSplitter in pieces of five sizes and checks that the lines come
 * out the same for each, with the carry within the cap after every piece.
 */
#include "logs/line_splitter.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

using namespace vandril::logs;
using namespace Qt::StringLiterals;

TEST(LineSplitter, CarryNeverPassesTheCapWhateverThePieces)
{
    // With the cap at 999, the 1000 x's lose a byte and count as cut, while the 999 y's just fit.
    // The empty line is not reported, and the z's, without a line feed, need finish() to end them.
    const QByteArray input =
        QByteArray(1000, 'x') + "\nshort\n" + QByteArray(999, 'y') + "\n\n" + QByteArray(1500, 'z');
    const QStringList expected{u"x(cut)"_s, u"s"_s, u"y"_s, u"z(cut)"_s};
    for (const qsizetype pieceSize : {qsizetype(1), qsizetype(7), qsizetype(999), qsizetype(1000), qsizetype(4096)}) {
        SCOPED_TRACE(pieceSize);
        LineSplitter splitter(999);
        QStringList lines;
        const auto onLine = [&](QByteArrayView line, bool truncated) {
            // Each line's first character and whether it was cut; lengths checked here.
            EXPECT_EQ(line.size(), line.front() == 's' ? 5 : 999);
            lines.append(QString(QLatin1Char(line.front())) + (truncated ? u"(cut)"_s : QString()));
        };
        for (qsizetype at = 0; at < input.size(); at += pieceSize) {
            splitter.feed(QByteArrayView(input).sliced(at, std::min(pieceSize, input.size() - at)), onLine);
            ASSERT_LE(splitter.carry().size(), splitter.cap());
        }
        splitter.finish(onLine);
        EXPECT_TRUE(splitter.carry().isEmpty());
        EXPECT_EQ(lines, expected);
    }
}
