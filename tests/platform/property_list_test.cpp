/*
 * Checks readPropertyList and writeXmlPropertyList against fixed documents, hand-assembled binary
 * lists, outside tools and stored regression files. One XML document, kXml, and its expected
 * QVariant tree serve both the direct read and the lists converted to binary by other programs.
 * Written trees are read back here and also by Python, so that a mistake shared by reader and
 * writer would still show. Small builders produce nested and shared structures whose value, text
 * and depth totals can be worked out by hand, and the limit tests sit exactly on those totals and
 * one past them.
 */
#include "platform/property_list.h"

#include "platform/files.h"

#include "qt_printers.h"
#include "test_support.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vandril::platform {
namespace {

// Holds every value type the reader is expected to map, with awkward forms of some: a negative
// integer, an empty array, escaped markup and data whose bytes are 00 and ff. A change here needs
// the same change in expectedTree().
const QByteArray kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Label</key><string>com.vandril.app</string>
  <key>ProgramArguments</key>
  <array><string>/opt/My Apps/server</string><string>--flag</string></array>
  <key>RunAtLoad</key><true/>
  <key>KeepAlive</key><dict><key>Crashed</key><true/><key>SuccessfulExit</key><false/></dict>
  <key>Port</key><integer>8080</integer>
  <key>Negative</key><integer>-5</integer>
  <key>Ratio</key><real>0.25</real>
  <key>Blob</key><data>AP8=</data>
  <key>When</key><date>2024-01-02T03:04:05Z</date>
  <key>Empty</key><array/>
  <key>Entities</key><string>a &lt;b&gt; &amp; "c"</string>
</dict>
</plist>
)";

// Shows the mapping the reader must keep: dict to QVariantMap, array to QVariantList, integer to
// qlonglong, real to double, data to QByteArray and date to a UTC QDateTime. The blob states its
// length because its first byte is NUL.
QVariant expectedTree()
{
    return QVariantMap{
        {u"Label"_s, u"com.vandril.app"_s},
        {u"ProgramArguments"_s, QVariantList{u"/opt/My Apps/server"_s, u"--flag"_s}},
        {u"RunAtLoad"_s, true},
        {u"KeepAlive"_s, QVariantMap{{u"Crashed"_s, true}, {u"SuccessfulExit"_s, false}}},
        {u"Port"_s, qlonglong(8080)},
        {u"Negative"_s, qlonglong(-5)},
        {u"Ratio"_s, 0.25},
        {u"Blob"_s, QByteArray("\x00\xff", 2)},
        {u"When"_s, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {u"Empty"_s, QVariantList{}},
        {u"Entities"_s, uR"(a <b> & "c")"_s},
    };
}

// Runs a helper program to the end; nullopt when it is missing or fails.
std::optional<QByteArray> runHelper(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    // The helpers read their input to the end, so they finish only after the write channel is
    // closed. Closing comes after the write, and QProcess still delivers the queued bytes first.
    process.write(input);
    process.closeWriteChannel();
    // A helper that starts but then fails or takes over 30 s also fails the test, unlike one that
    // is missing or cannot start, which just gives nullopt.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << qPrintable(program) << " failed: " << process.readAllStandardError().constData();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

TEST(PropertyList, ReadsXml)
{
    const Result<QVariant> tree = readPropertyList(kXml);
    ASSERT_TRUE(tree.ok()) << qPrintable(tree.error().message);
    EXPECT_EQ(tree.value(), expectedTree());
}

TEST(PropertyList, ReadsAHandMadeBinaryList)
{
    // {"Label": 42}: header, three objects, offset table, trailer.
    const QByteArray binary = QByteArray("bplist00", 8)
        + QByteArray("\xd1\x01\x02", 3)                   // dict, one pair: key object 1, value object 2
        + QByteArray("\x55Label", 6)                      // ASCII string of 5
        + QByteArray("\x10\x2a", 2)                       // 1-byte integer 42
        + QByteArray("\x08\x0b\x11", 3)                   // offsets 8, 11, 17
        + QByteArray(6, '\0') + QByteArray("\x01\x01", 2) // offset size 1, reference size 1
        + QByteArray(7, '\0') + QByteArray("\x03", 1)     // 3 objects
        + QByteArray(8, '\0')                             // top object 0
        + QByteArray(7, '\0') + QByteArray("\x13", 1);    // offset table at 19
    // 8 header bytes, objects of 3 + 6 + 2, 3 offsets and a 32-byte trailer make 54. The objects
    // end at 8 + 11 = 19, which is the table offset in the trailer. Changing the length of an
    // object moves every later offset and the table.
    ASSERT_EQ(binary.size(), 54);
    const Result<QVariant> tree = readPropertyList(binary);
    ASSERT_TRUE(tree.ok()) << qPrintable(tree.error().message);
    EXPECT_EQ(tree.value(), QVariant(QVariantMap{{u"Label"_s, qlonglong(42)}}));
}

TEST(PropertyList, ReadsBinaryListsOfOtherWriters)
{
    struct Producer {
        const char* name;
        QString program;
        QStringList arguments;
    };
    const Producer producers[] = {
        {"plistutil", u"plistutil"_s, {u"-i"_s, u"-"_s, u"-o"_s, u"-"_s, u"-f"_s, u"bin"_s}},
        {"python plistlib", u"python3"_s,
         {u"-c"_s, u"import plistlib,sys; sys.stdout.buffer.write(plistlib.dumps(plistlib.loads(sys.stdin.buffer.read()), fmt=plistlib.FMT_BINARY))"_s}},
    };
    // Counts the producers that delivered a list. One installed tool is enough for the test to
    // count; it is skipped only when this stays zero.
    int converted = 0;
    for (const Producer& producer : producers) {
        SCOPED_TRACE(producer.name);
        const std::optional<QByteArray> binary = runHelper(producer.program, producer.arguments, kXml);
        if (!binary)
            continue;
        ++converted;
        // Makes sure the tool really produced the binary format; otherwise the read below would
        // merely repeat the XML test.
        ASSERT_TRUE(binary->startsWith("bplist00"));
        const Result<QVariant> tree = readPropertyList(*binary);
        ASSERT_TRUE(tree.ok()) << qPrintable(tree.error().message);
        EXPECT_EQ(tree.value(), expectedTree());
    }
    if (converted == 0)
        GTEST_SKIP() << "neither plistutil nor python3 is installed";
}

TEST(PropertyList, RoundTripsEveryTypeThroughXml)
{
    // Mixes text that XML must escape with text that looks escaped already. The literal "&amp;"
    // must come back as those five characters, so its ampersand has to be escaped again on
    // writing. The same string serves as a value and as a key, since both need the escaping.
    const QString hostile = u"two words \"double\" 'single' <tag> & &amp; ]]> \\ ünïcødé € 😀 \t tab"_s;
    // Covers edges of each type: 1 << 40 does not fit in 32 bits, the data holds a NUL and markup
    // characters, and empty strings, dicts and arrays must stay present and keep their type
    // instead of vanishing.
    const QVariant tree = QVariantMap{
        {u"string"_s, hostile},
        {hostile, u"as a key"_s},
        {u"empty string"_s, u""_s},
        {u"integers"_s, QVariantList{qlonglong(0), qlonglong(-1), qlonglong(8080), qlonglong(1) << 40}},
        {u"booleans"_s, QVariantList{true, false}},
        {u"reals"_s, QVariantList{0.5, -2.75, 1e10}},
        {u"data"_s, QByteArray("\x00\x01\xfe\xff<&>", 7)},
        {u"date"_s, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)},
        {u"later date"_s, QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        {u"nested"_s, QVariantMap{{u"deeper"_s, QVariantList{QVariantMap{}, QVariantList{}}}}},
    };
    const Result<QByteArray> xml = writeXmlPropertyList(tree);
    ASSERT_TRUE(xml.ok()) << qPrintable(xml.error().message);
    EXPECT_TRUE(xml.value().startsWith("<?xml")) << xml.value().constData();
    const Result<QVariant> back = readPropertyList(xml.value());
    ASSERT_TRUE(back.ok()) << qPrintable(back.error().message);
    EXPECT_EQ(back.value(), tree);
}

TEST(PropertyList, RejectsWhatIsNotAPropertyList)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Text and JSON are refused even where they are well formed in their own syntax. The bare
    // binary header is only 8 bytes, too short for the 32-byte trailer, while the last case is
    // long enough but has every size, count and offset in the trailer filled with ff.
    const Case cases[] = {
        {"empty", ""},
        {"plain text", "PORT=8080"},
        {"JSON", R"({"PORT": "8080"})"},
        {"cut-off XML", kXml.left(kXml.size() / 2)},
        {"mismatched tags", R"(<?xml version="1.0"?><plist version="1.0"><dict><key>a</key><string>b</integer></dict></plist>)"},
        {"binary header only", "bplist00"},
        {"binary with a broken trailer", QByteArray("bplist00", 8) + QByteArray(40, '\xff')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QVariant> tree = readPropertyList(c.bytes);
        EXPECT_FALSE(tree.ok());
        // The message is looked at only after a failure, because a successful result has no error
        // to ask for.
        if (!tree.ok()) {
            EXPECT_FALSE(tree.error().message.isEmpty());
        }
    }
}

TEST(PropertyList, RefusesToWriteValuesItCannotRepresent)
{
    struct Case {
        const char* name;
        QVariant value;
    };
    // One value without a property list form refuses the whole document, wherever it sits; it is
    // not skipped or replaced. A tree written with an element silently left out would read back as
    // something else.
    const Case cases[] = {
        {"invalid", QVariant()},
        {"unsupported type", QVariant::fromValue(QSize(1, 2))},
        {"unsupported type inside a dict", QVariantMap{{u"a"_s, QVariant::fromValue(QSize(1, 2))}}},
        {"unsupported type inside an array", QVariantList{1, QVariant()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QByteArray> xml = writeXmlPropertyList(c.value);
        EXPECT_FALSE(xml.ok());
    }
}

TEST(PropertyList, XmlOutputReadsInAnIndependentReader)
{
    const QString hostile = u"a b \"q\" 'a' <x> & ü € 😀 \\"_s;
    const QVariant tree = QVariantMap{
        {u"Label"_s, hostile},
        {u"Port"_s, qlonglong(-8080)},
        {u"RunAtLoad"_s, false},
        {u"Ratio"_s, 0.25},
        {u"Blob"_s, QByteArray("\x00\xff", 2)},
        {u"When"_s, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {u"Args"_s, QVariantList{u"x y"_s, u"$HOME"_s}},
    };
    const Result<QByteArray> xml = writeXmlPropertyList(tree);
    ASSERT_TRUE(xml.ok()) << qPrintable(xml.error().message);

    // This check comes after the write has been verified, so even without python3 a writer that
    // fails is still caught.
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // JSON has no form for bytes or dates, so the script's conversion hook turns bytes into hex
    // and dates into text. The blob 00 ff therefore arrives as "00ff".
    const std::optional<QByteArray> json = runHelper(u"python3"_s,
        {u"-c"_s,
         u"import plistlib, sys, json, datetime\n"
         "d = plistlib.loads(sys.stdin.buffer.read())\n"
         "conv = lambda o: o.hex() if isinstance(o, bytes) else o.strftime('%Y-%m-%dT%H:%M:%SZ')\n"
         "print(json.dumps(d, default=conv))\n"_s},
        xml.value());
    ASSERT_TRUE(json.has_value());
    const QJsonObject object = QJsonDocument::fromJson(*json).object();
    EXPECT_EQ(object.value(u"Label"_s).toString(), hostile);
    EXPECT_EQ(object.value(u"Port"_s).toInteger(), -8080);
    // The default of true makes the check meaningful: a missing or non-boolean entry would give
    // true and fail, where a default of false would hide it.
    EXPECT_EQ(object.value(u"RunAtLoad"_s).toBool(true), false);
    EXPECT_EQ(object.value(u"Ratio"_s).toDouble(), 0.25);
    EXPECT_EQ(object.value(u"Blob"_s).toString(), u"00ff"_s);
    EXPECT_EQ(object.value(u"When"_s).toString(), u"2024-01-02T03:04:05Z"_s);
    EXPECT_EQ(object.value(u"Args"_s).toVariant(), QVariant(QVariantList{u"x y"_s, u"$HOME"_s}));
}

// Inputs that once crashed or exhausted the reader, kept with the fuzzers.
QString regressionFile(const char* name)
{
    // The macro has to expand to a string literal, because it is joined to the folder name while
    // compiling.
    return QStringLiteral(VANDRIL_FUZZ_DIR "/property_list_regressions/") + QLatin1String(name);
}

TEST(PropertyList, FilesThatOnceCrashedTheReaderAreUnreadable)
{
    struct Case {
        const char* file;
        QString reason;
    };
    // Each reason is a part of the message, which ties a file to the rule that must stop it. A
    // file refused for some other reason fails the test, since its own limit or check would then
    // no longer be exercised.
    const Case cases[] = {
        {"plist-assert-string-nul.xml", u"not a valid property list"_s},
        {"plist-assert-string-utf16-nul.bplist", u"a string with a NUL character"_s},
        {"plist-assert-key-utf16-nul.bplist", u"a string with a NUL character"_s},
        {"plist-stack-overflow-depth40000.xml", u"nests deeper than 64 levels"_s},
        {"plist-stack-overflow-depth40000.bplist", u"nests deeper than 64 levels"_s},
        {"plist-dag-expansion-7x10.bplist", u"more than 10000 values"_s},
        {"plist-dag-expansion-9x10.bplist", u"more than 10000 values"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = files::readRegularFile(regressionFile(c.file), files::kMaxStructuredFileBytes);
        // A regression file that is missing or too large to load stops the test here, so it cannot
        // pass for one that the reader refused.
        ASSERT_TRUE(bytes.ok()) << qPrintable(bytes.error().message);
        const Result<QVariant> tree = readPropertyList(bytes.value());
        ASSERT_FALSE(tree.ok());
        EXPECT_TRUE(tree.error().message.contains(c.reason)) << qPrintable(tree.error().message);
    }
}

// `depth` arrays inside each other around one string.
QByteArray nestedXml(int depth)
{
    // The string adds a level of its own, so a call with `depth` arrays reaches depth + 1. The
    // reader must also accept the missing XML declaration for the valid cases to pass.
    return "<plist>" + QByteArray("<array>").repeated(depth) + "<string>x</string>"
        + QByteArray("</array>").repeated(depth) + "</plist>";
}

// A binary list of `levels` arrays, each holding the next one `width` times
// (all references to one object), around the string "x".
QByteArray sharedBinary(int levels, int width)
{
    // Array `level` is object number `level` and refers to object level + 1; the string comes
    // last, as object number `levels`. The file grows with levels * width while the tree grows
    // with width to the power of levels, which is what makes sharing worth limiting.
    QByteArray objects;
    QList<int> offsets;
    for (int level = 0; level < levels; ++level) {
        offsets.append(8 + int(objects.size()));
        // The low half of this byte is the element count, so `width` must stay below 15, the value
        // that announces a separate length.
        objects += char(0xA0 | width);
        objects += QByteArray(width, char(level + 1));
    }
    // Offsets are stored as single bytes, so the whole list must stay below 256 bytes. For 3
    // levels of width 4 each array takes 5 bytes: the offsets are 8, 13, 18 and 23, and the table
    // starts at 25.
    offsets.append(8 + int(objects.size()));
    objects += "\x51x";
    QByteArray bytes = "bplist00" + objects;
    const int table = int(bytes.size());
    for (const int offset : offsets)
        bytes += char(offset);
    bytes += QByteArray(6, '\0') + QByteArray("\x01\x01", 2) + QByteArray(7, '\0') + char(offsets.size())
        + QByteArray(8, '\0') + QByteArray(7, '\0') + char(table);
    return bytes;
}

// Counts the value itself plus everything below it. Only lists are descended into, which is enough
// for the trees of sharedBinary(); a map would count as one.
int countValues(const QVariant& value)
{
    int count = 1;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList())
            count += countValues(item);
    }
    return count;
}

TEST(PropertyList, LimitsHoldAtTheirEdges)
{
    // 63 arrays and the string make 64 levels, the deepest that is accepted; one more array makes
    // 65.
    ASSERT_TRUE(readPropertyList(nestedXml(63)).ok());
    EXPECT_FALSE(readPropertyList(nestedXml(64)).ok());

    // Shared values count once per place they appear in the tree.
    const Result<QVariant> shared = readPropertyList(sharedBinary(3, 4));
    ASSERT_TRUE(shared.ok()) << qPrintable(shared.error().message);
    // Three levels of width 4 give the top array, 4 and 16 arrays below it and 64 strings: 85
    // values from only four stored objects.
    EXPECT_EQ(countValues(shared.value()), 1 + 4 + 16 + 64);
    PropertyListLimits limits;
    // The limits are inclusive: 85 values pass with a maximum of 85 and fail with 84.
    limits.maxValues = 85;
    EXPECT_TRUE(readPropertyList(sharedBinary(3, 4), limits).ok());
    limits.maxValues = 84;
    EXPECT_FALSE(readPropertyList(sharedBinary(3, 4), limits).ok());
    // So does a shared string's text, though it is decoded only once.
    PropertyListLimits sharedText;
    // The 64 places that show the one-byte string "x" add up to 64 bytes of text.
    sharedText.maxTextBytes = 64;
    EXPECT_TRUE(readPropertyList(sharedBinary(3, 4), sharedText).ok());
    sharedText.maxTextBytes = 63;
    EXPECT_FALSE(readPropertyList(sharedBinary(3, 4), sharedText).ok());

    PropertyListLimits tiny;
    // This limit concerns the input itself: the document has 23 bytes, although its text has only
    // 6.
    tiny.maxBytes = 10;
    EXPECT_FALSE(readPropertyList("<string>eleven</string>", tiny).ok());
    PropertyListLimits littleText;
    littleText.maxTextBytes = 5;
    EXPECT_TRUE(readPropertyList("<string>five!</string>", littleText).ok());
    // The text limit is a total over the document. Each string fits in 5 bytes alone, but "five!"
    // and "x" together need 6.
    EXPECT_FALSE(readPropertyList("<array><string>five!</string><string>x</string></array>", littleText).ok());
}

// A binary list of `objects` (one-byte references) with object 0 on top.
QByteArray binaryOf(const QList<QByteArray>& objects)
{
    // Each object's offset is noted just before the object is appended, so the table follows the
    // list order. Offsets and the object count are single bytes, which keeps the whole list below
    // 256 bytes. An object with a NUL byte in it must be passed with an explicit length.
    QByteArray bytes = "bplist00";
    QByteArray table;
    for (const QByteArray& object : objects) {
        table += char(bytes.size());
        bytes += object;
    }
    const int tableAt = int(bytes.size());
    return bytes + table + QByteArray(6, '\0') + QByteArray("\x01\x01", 2) + QByteArray(7, '\0')
        + char(objects.size()) + QByteArray(8, '\0') + QByteArray(7, '\0') + char(tableAt);
}

TEST(PropertyList, ASharedContainerCountsWhereverItIsUsed)
{
    // [A, [A]] with A = ["x"]: A is read at depth 2 and again at depth 3, so
    // the tree holds 6 values, 2 bytes of text and reaches depth 4.
    const QByteArray bytes = binaryOf({"\xa2\x01\x02", "\xa1\x03", "\xa1\x01", "\x51x"});
    const QVariant a = QVariantList{u"x"_s};
    struct Case {
        const char* name;
        PropertyListLimits limits;
        const char* refusal; // nullptr: read
    };
    const auto with = [](int depth, qint64 values, qint64 text) {
        PropertyListLimits limits;
        limits.maxDepth = depth;
        limits.maxValues = values;
        limits.maxTextBytes = text;
        return limits;
    };
    // Each refusal lowers one limit by one from the exact fit. The first use of A stays within all
    // of them, with depth 3, 3 values and 1 byte of text, so only a reader that charges the second
    // use again will refuse. A reader that reused A without recounting would accept all four.
    const Case cases[] = {
        {"every limit just met", with(4, 6, 2), nullptr},
        {"the second use one level too deep", with(3, 6, 2), "nests deeper than 3"},
        {"the second use one value too many", with(4, 5, 2), "more than 5 values"},
        {"the second use one byte too many", with(4, 6, 1), "more than 1 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QVariant> tree = readPropertyList(bytes, c.limits);
        if (!c.refusal) {
            ASSERT_TRUE(tree.ok()) << qPrintable(tree.error().message);
            EXPECT_EQ(tree.value(), QVariant(QVariantList{a, QVariantList{a}}));
        } else {
            ASSERT_FALSE(tree.ok());
            EXPECT_TRUE(tree.error().message.contains(QLatin1String(c.refusal))) << qPrintable(tree.error().message);
        }
    }
}

TEST(PropertyList, RefusesWhatOnlyAnotherReaderWouldExpand)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // In the three binary cases the trailer is well formed and the fault lies in the object. The
    // first two are one array of 2 bytes at offset 8, which puts the table at 10, or 0x0a: one
    // refers to object 0, itself, and the other to object 5 where only object 0 exists. The string
    // takes 6 bytes, so its table is at 14, or 0x0e. Its claimed length must be checked against
    // the file before anything is read or allocated.
    const Case cases[] = {
        {"entity declared by the document", R"(<?xml version="1.0"?><!DOCTYPE plist [<!ENTITY a "aaaa">]><plist><string>&a;</string></plist>)"},
        {"character reference to NUL", "<plist><string>a&#0;b</string></plist>"},
        {"NUL in a key", "<plist><dict><key>a&#0;</key><string>b</string></dict></plist>"},
        {"an object that contains itself", QByteArray("bplist00", 8) + QByteArray("\xa1\x00", 2) + QByteArray("\x08", 1)
             + QByteArray(6, '\0') + QByteArray("\x01\x01", 2) + QByteArray(7, '\0') + QByteArray("\x01", 1)
             + QByteArray(8, '\0') + QByteArray(7, '\0') + QByteArray("\x0a", 1)},
        {"a reference past the objects", QByteArray("bplist00", 8) + QByteArray("\xa1\x05", 2) + QByteArray("\x08", 1)
             + QByteArray(6, '\0') + QByteArray("\x01\x01", 2) + QByteArray(7, '\0') + QByteArray("\x01", 1)
             + QByteArray(8, '\0') + QByteArray(7, '\0') + QByteArray("\x0a", 1)},
        {"a string longer than the file", QByteArray("bplist00", 8) + QByteArray("\x5f\x13\xff\xff\xff\xff", 6)
             + QByteArray("\x08", 1) + QByteArray(6, '\0') + QByteArray("\x01\x01", 2) + QByteArray(7, '\0')
             + QByteArray("\x01", 1) + QByteArray(8, '\0') + QByteArray(7, '\0') + QByteArray("\x0e", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readPropertyList(c.bytes).ok());
    }
}

TEST(PropertyList, WritesOnlyWhatItCanReadBack)
{
    // A carriage return survives; XML would otherwise read it as a line feed.
    const QVariant lines = QVariantMap{{u"a\rb"_s, u"c\r\nd"_s}};
    const Result<QByteArray> xml = writeXmlPropertyList(lines);
    ASSERT_TRUE(xml.ok()) << qPrintable(xml.error().message);
    const Result<QVariant> back = readPropertyList(xml.value());
    ASSERT_TRUE(back.ok()) << qPrintable(back.error().message);
    EXPECT_EQ(back.value(), lines);

    // XML dates hold whole seconds: a date keeps the second it falls in, also
    // before 2001, where the format counts backwards.
    const QDateTime early(QDate(1977, 12, 31), QTime(20, 55, 55, 806), Qt::UTC);
    const Result<QByteArray> dated = writeXmlPropertyList(QVariantList{early});
    ASSERT_TRUE(dated.ok());
    const Result<QVariant> date = readPropertyList(dated.value());
    ASSERT_TRUE(date.ok()) << qPrintable(date.error().message);
    EXPECT_EQ(date.value(), QVariant(QVariantList{QDateTime(QDate(1977, 12, 31), QTime(20, 55, 55), Qt::UTC)}));

    // Control characters have no XML form at all: refused, not written.
    EXPECT_FALSE(writeXmlPropertyList(QVariantMap{{u"a"_s, u"bell \x07"_s}}).ok());
    // Keys obey the same rule as values, so a control character in a key refuses the dict as well.
    EXPECT_FALSE(writeXmlPropertyList(QVariantMap{{u"\x01"_s, u"b"_s}}).ok());
    // Half of a surrogate pair is not a character and has no valid UTF-8 form, so writing it would
    // produce a document that cannot be read back.
    EXPECT_FALSE(writeXmlPropertyList(QVariantList{QString(QChar(0xD800))}).ok());
}

} // namespace
} // namespace vandril::platform
