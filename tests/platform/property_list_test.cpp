#include "platform/property_list.h"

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
    process.write(input);
    process.closeWriteChannel();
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
    int converted = 0;
    for (const Producer& producer : producers) {
        SCOPED_TRACE(producer.name);
        const std::optional<QByteArray> binary = runHelper(producer.program, producer.arguments, kXml);
        if (!binary)
            continue;
        ++converted;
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
    const QString hostile = u"two words \"double\" 'single' <tag> & &amp; ]]> \\ ünïcødé € 😀 \t tab"_s;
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

    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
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
    EXPECT_EQ(object.value(u"RunAtLoad"_s).toBool(true), false);
    EXPECT_EQ(object.value(u"Ratio"_s).toDouble(), 0.25);
    EXPECT_EQ(object.value(u"Blob"_s).toString(), u"00ff"_s);
    EXPECT_EQ(object.value(u"When"_s).toString(), u"2024-01-02T03:04:05Z"_s);
    EXPECT_EQ(object.value(u"Args"_s).toVariant(), QVariant(QVariantList{u"x y"_s, u"$HOME"_s}));
}

} // namespace
} // namespace vandril::platform
