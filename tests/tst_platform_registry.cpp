// The registry store: the REGEDIT4 reader and writer, and the typed wrapper on the file.
#include "file.h"
#include "registry.h"
#include "storefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

using storefixture::readAll;
using storefixture::Section;
using storefixture::storeWith;
using storefixture::writeAll;

namespace {

// Key has no root in it. The Registry calls take it as it stands and find it below
// HKEY_CURRENT_USER, while a RegDocument wants the full path, so renderExample puts the root in
// front by hand.
const QString Key = QStringLiteral("Software\\Tavrix-Software\\Sorvane MP3");

QByteArray fromHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Permission bits do not stop root, so the read-only rows of unwritableStore would be able to
// write after all. The effective user ID is the one that counts for file access, hence geteuid and
// not getuid.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

}  // namespace

// Qt Test runs init before and cleanup after each test function, and again for each data row, so
// no test sees another's store. A slot named X_data fills the table from which X fetches one row
// per run. The document tests work on bytes in memory; the Registry tests put a file at
// storePath(), act through Registry, and compare the file's bytes afterwards.
class TestPlatformRegistry : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init can make a new folder for each run and cleanup can destroy it
    // at a chosen moment; destroying it deletes the folder and what is in it.
    std::unique_ptr<QTemporaryDir> dir_;
    // Worked out from the environment at each call, so it is right only after init has pointed
    // XDG_CONFIG_HOME at the temporary folder.
    QString storePath() const { return RegistryFile::defaultPath(); }
    // The folder that holds the store. It is spelled out here and must match the folder part of
    // RegistryFile::defaultPath(), or the permission and link tests would prepare the wrong place.
    QString folder() const { return dir_->path() + QStringLiteral("/Tavrix-Software"); }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // This must come before any storePath() call or Registry use. Without it the tests would
        // read and write the configuration of the user who runs them.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->path()));
    }

    // The result of setPermissions is not checked, since many tests never make the folder. The
    // permissions have to be back before the reset, because entries cannot be deleted from a
    // folder without write permission.
    void cleanup()
    {
        // Let the folder be removed again after a test made it read-only.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dir_.reset();
    }

    void defaultPath_data()
    {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<bool>("xdgSet");
        QTest::addColumn<QString>("expected");
        QTest::newRow("XDG_CONFIG_HOME set") << QByteArray("/x/conf") << true
                                             << QStringLiteral("/x/conf/Tavrix-Software/Sorvane MP3.reg");
        // An XDG_CONFIG_HOME that is set but empty counts as unset: this row and the next expect
        // the same path below HOME.
        QTest::newRow("XDG_CONFIG_HOME empty") << QByteArray() << true
                                               << QStringLiteral("/home/ann/.config/Tavrix-Software/Sorvane MP3.reg");
        QTest::newRow("XDG_CONFIG_HOME unset") << QByteArray() << false
                                               << QStringLiteral("/home/ann/.config/Tavrix-Software/Sorvane MP3.reg");
    }

    void defaultPath()
    {
        QFETCH(QByteArray, xdg);
        QFETCH(bool, xdgSet);
        QFETCH(QString, expected);
        // HOME is swapped just for the one call and put back before the comparison, since a
        // failing QCOMPARE returns from the function at once and would leave the false HOME to
        // later tests. XDG_CONFIG_HOME needs no such care, as init sets it again for the next run.
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", "/home/ann");
        if (xdgSet)
            qputenv("XDG_CONFIG_HOME", xdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
        const QString path = RegistryFile::defaultPath();
        qputenv("HOME", oldHome);
        QCOMPARE(path, expected);
    }

    // The layout of the file, byte for byte, and that reading it back changes nothing.
    void renderExample()
    {
        RegDocument doc;
        const QString key = QStringLiteral("HKEY_CURRENT_USER\\") + Key;
        // String data carries its closing NUL, which the quoted form leaves out and the parse adds
        // again. It is appended as a QByteArray because a NUL inside a plain literal would end the
        // text there.
        doc.setValue(key, QStringLiteral("Version"), regtype::Sz, "1.10" + QByteArray(1, '\0'));
        doc.setValue(key, QStringLiteral("Private"), regtype::Dword, fromHex("00000000"));
        // Dword data is little-endian, while the text has the highest digit first: the bytes a0 00
        // 00 00 are 160 and come out as dword:000000a0.
        doc.setValue(key, QStringLiteral("Bitrate"), regtype::Dword, fromHex("a0000000"));
        doc.setValue(key, QStringLiteral("OutputDir"), regtype::Sz, "/home/ann/Music/" + QByteArray(1, '\0'));
        // The bytes spell "/tmp/" and a NUL. Printable or not, an expandable string is written as
        // hex(2):, because the quoted form reads back as a plain string and the type would be
        // lost.
        doc.setValue(key, QStringLiteral("LastOpenDir"), regtype::ExpandSz, fromHex("2f746d702f00"));
        const QByteArray expected = "REGEDIT4\n"
                                    "\n"
                                    "[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3]\n"
                                    "\"Version\"=\"1.10\"\n"
                                    "\"Private\"=dword:00000000\n"
                                    "\"Bitrate\"=dword:000000a0\n"
                                    "\"OutputDir\"=\"/home/ann/Music/\"\n"
                                    "\"LastOpenDir\"=hex(2):2f,74,6d,70,2f,00\n"
                                    "\n";
        QCOMPARE(doc.render(), expected);
        const auto back = RegDocument::parse(expected);
        QVERIFY(back);
        QCOMPARE(back->render(), expected);
    }

    // Each row gives a line as it stands in the file, then the name, type and raw data that the
    // parse should make of it.
    void parseValue_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("data");
        const QByteArray nul(1, '\0');
        // Without the C++ escaping the line reads "v"="a\\b\"c". Each backslash pair becomes one
        // backslash and \" becomes a quote, which leaves a\b"c and the NUL.
        QTest::newRow("string with escapes") << QByteArray("\"v\"=\"a\\\\b\\\"c\"") << QByteArray("v") << uint(regtype::Sz)
                                             << QByteArray("a\\b\"c") + nul;
        QTest::newRow("empty string") << QByteArray(R"("v"="")") << QByteArray("v") << uint(regtype::Sz) << nul;
        // A backslash before a character other than a backslash or a quote is kept as text, so a
        // path typed by hand with single backslashes survives.
        QTest::newRow("lone backslash stays") << QByteArray(R"("v"="C:\Music")") << QByteArray("v")
                                              << uint(regtype::Sz) << QByteArray("C:\\Music") + nul;
        QTest::newRow("UTF-8 text") << QByteArray("\"v\"=\"M\xc3\xbcsik\"") << QByteArray("v") << uint(regtype::Sz)
                                    << QByteArray("M\xc3\xbcsik") + nul;
        QTest::newRow("escaped name") << QByteArray("\"a\\\"b\"=\"x\"") << QByteArray("a\"b") << uint(regtype::Sz)
                                      << QByteArray("x") + nul;
        // The sign @ stands for the key's default value, which is stored under an empty name.
        QTest::newRow("default value") << QByteArray(R"(@="x")") << QByteArray() << uint(regtype::Sz)
                                       << QByteArray("x") + nul;
        QTest::newRow("dword") << QByteArray(R"("v"=dword:000000a0)") << QByteArray("v") << uint(regtype::Dword)
                               << fromHex("a0000000");
        // Missing leading digits count as zeros, so A0 is 0x000000a0, and the case of the keyword
        // and of the digits does not matter.
        QTest::newRow("dword short, upper case") << QByteArray(R"("v"=DWORD:A0)") << QByteArray("v")
                                                 << uint(regtype::Dword) << fromHex("a0000000");
        QTest::newRow("binary") << QByteArray(R"("v"=hex:01,ff,00)") << QByteArray("v") << uint(regtype::Binary)
                                << fromHex("01ff00");
        QTest::newRow("binary, no data") << QByteArray(R"("v"=hex:)") << QByteArray("v") << uint(regtype::Binary)
                                         << QByteArray();
        QTest::newRow("expand string") << QByteArray(R"("v"=hex(2):25,00)") << QByteArray("v")
                                       << uint(regtype::ExpandSz) << fromHex("2500");
        // The number in the brackets is hexadecimal: b is type 11. Reading it as decimal would
        // refuse this line and give wrong types from 10 upwards.
        QTest::newRow("type in hex digits") << QByteArray(R"("v"=hex(b):01,02,03,04,05,06,07,08)") << QByteArray("v")
                                            << 11u << fromHex("0102030405060708");
        // The hex form takes the bytes as they are, so a dword value may hold fewer than four.
        // They are not padded here; readInteger deals with short data.
        QTest::newRow("dword of two bytes") << QByteArray(R"("v"=hex(4):05,01)") << QByteArray("v")
                                            << uint(regtype::Dword) << fromHex("0501");
        // A backslash at the end of a line joins the next one, whose leading blanks are dropped,
        // so the five bytes end up in one value.
        QTest::newRow("continued lines") << QByteArray("\"v\"=hex(7):61,00,\\\n  62,00,00") << QByteArray("v")
                                         << uint(regtype::MultiSz) << fromHex("6100620000");
        // The row ends in a carriage return and parseValue adds the line feed, so the last line
        // ends in CRLF too. A comma after the last byte is allowed, unlike an empty item between
        // two commas, which parseRejects covers.
        QTest::newRow("CRLF, blanks, trailing comma")
            << QByteArray("\"v\" = hex: 01, 02,\\\r\n    03,\r") << QByteArray("v") << uint(regtype::Binary)
            << fromHex("010203");
    }

    void parseValue()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, name);
        QFETCH(uint, type);
        QFETCH(QByteArray, data);
        // Every row is read behind a UTF-8 byte order mark, CRLF line ends, a blank line and a
        // comment, so these are tested along with each value form.
        const QByteArray text = "\xEF\xBB\xBFREGEDIT4\r\n\r\n; a comment\n" + Section + line + "\n\n";
        const auto doc = RegDocument::parse(text);
        QVERIFY(doc);
        // The counts are checked before the indexing below, which would be out of range on an
        // empty list.
        QCOMPARE(doc->keys.size(), 1);
        QCOMPARE(doc->keys[0].values.size(), 1);
        const RegValue &value = doc->keys[0].values[0];
        QCOMPARE(value.name, name);
        QCOMPARE(value.type, type);
        QCOMPARE(value.data, data);
        // Written again and read back, it is the same value.
        const auto again = RegDocument::parse(doc->render());
        QVERIFY(again);
        QCOMPARE(again->keys[0].values[0].type, type);
        QCOMPARE(again->keys[0].values[0].data, data);
        QCOMPARE(again->keys[0].values[0].name, name);
    }

    void parseRejects_data()
    {
        QTest::addColumn<QByteArray>("text");
        // A valid header and section, so that in the rows that use it the line appended is the
        // sole reason for the refusal.
        const QByteArray head = "REGEDIT4\n\n" + Section;
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("no header") << Section + "\"a\"=\"b\"\n";
        QTest::newRow("other header") << QByteArray("Windows Registry Editor Version 5.00\n\n") + Section;
        QTest::newRow("value before any key") << QByteArray("REGEDIT4\n\"a\"=\"b\"\n");
        QTest::newRow("unterminated string") << head + "\"a\"=\"b\n";
        QTest::newRow("text after string") << head + "\"a\"=\"b\" x\n";
        QTest::newRow("bad dword") << head + "\"a\"=dword:xyz\n";
        // Nine hex digits do not fit in 32 bits: 0x123456789 is above 0xffffffff. The row expects
        // a refusal and not a value cut to its low digits.
        QTest::newRow("dword of nine digits") << head + "\"a\"=dword:123456789\n";
        QTest::newRow("bad hex byte") << head + "\"a\"=hex:1g\n";
        QTest::newRow("hex byte of three digits") << head + "\"a\"=hex:123\n";
        QTest::newRow("empty hex item") << head + "\"a\"=hex:01,,02\n";
        // However long the run, it must be refused like the three digits above and must not
        // overflow into something that passes for a byte.
        QTest::newRow("long run of hex digits") << head + "\"a\"=hex:" + QByteArray(1000, '7') + "\n";
        QTest::newRow("bad hex type") << head + "\"a\"=hex(z):01\n";
        // The text ends right after the backslash, with no line left to join.
        QTest::newRow("continued past the end") << head + "\"a\"=hex:01,\\";
        QTest::newRow("no equals sign") << head + "\"a\" \"b\"\n";
        QTest::newRow("unquoted name") << head + "a=\"b\"\n";
        QTest::newRow("stray text") << head + "hello\n";
        QTest::newRow("unclosed section") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\n");
        QTest::newRow("empty section") << QByteArray("REGEDIT4\n[]\n");
    }

    void parseRejects()
    {
        QFETCH(QByteArray, text);
        // One bad line fails the whole parse and no partial document is returned. Registry relies
        // on this to tell a broken store from one that just lacks a key.
        QVERIFY(!RegDocument::parse(text));
    }

    // Data that a quoted string or dword: cannot carry is written as hex(T): so that it
    // comes back unchanged.
    void renderFallsBackToHex_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("line");
        // Quoted, the two bytes 61 62 would read back as 61 62 00, one byte longer than they were.
        QTest::newRow("string without NUL") << uint(regtype::Sz) << fromHex("6162") << QByteArray("\"v\"=hex(1):61,62");
        // A raw line break inside quotes would end the line and leave an unterminated string,
        // which the parse refuses.
        QTest::newRow("string with line break") << uint(regtype::Sz) << fromHex("610a6200")
                                                << QByteArray("\"v\"=hex(1):61,0a,62,00");
        QTest::newRow("string with inner NUL") << uint(regtype::Sz) << fromHex("61006200")
                                               << QByteArray("\"v\"=hex(1):61,00,62,00");
        // No data at all is not the same as empty text: "v"="" reads back as one NUL byte, so the
        // empty list after hex(1): is needed to keep the difference.
        QTest::newRow("string without data") << uint(regtype::Sz) << QByteArray() << QByteArray("\"v\"=hex(1):");
        // The dword: form stands for four bytes, so three have to go out as hex(4):.
        QTest::newRow("dword of three bytes") << uint(regtype::Dword) << fromHex("010203")
                                              << QByteArray("\"v\"=hex(4):01,02,03");
        QTest::newRow("binary") << uint(regtype::Binary) << fromHex("01") << QByteArray("\"v\"=hex:01");
        QTest::newRow("none") << uint(regtype::None) << QByteArray() << QByteArray("\"v\"=hex(0):");
        // An unknown type number is kept and written in hex digits, 0x10000 as 10000, so values of
        // foreign types pass through a rewrite.
        QTest::newRow("unknown type") << 0x10000u << fromHex("ff") << QByteArray("\"v\"=hex(10000):ff");
    }

    void renderFallsBackToHex()
    {
        QFETCH(uint, type);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, line);
        RegDocument doc;
        doc.setValue(QStringLiteral("HKEY_CURRENT_USER\\X"), QStringLiteral("v"), type, data);
        const QByteArray text = doc.render();
        QCOMPARE(text, "REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n" + line + "\n\n");
        const auto back = RegDocument::parse(text);
        QVERIFY(back);
        QCOMPARE(back->keys[0].values[0].type, type);
        QCOMPARE(back->keys[0].values[0].data, data);
    }

    // Bytes that are not UTF-8 in key paths, names and data come back as they were.
    void bytesKeptVerbatim()
    {
        const QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Caf\xe9]\n\"N\xff\"=\"d\xfe\"\n\n";
        const auto doc = RegDocument::parse(text);
        QVERIFY(doc);
        // Paths and names are compared as bytes. Decoding them to QString and back would turn the
        // lone e9 and ff into replacement characters, and the rendered text would no longer match.
        QCOMPARE(doc->keys[0].path, QByteArray("HKEY_CURRENT_USER\\Caf\xe9"));
        QCOMPARE(doc->keys[0].values[0].name, QByteArray("N\xff"));
        QCOMPARE(doc->render(), text);
    }

    void longHexWrapsAndReadsBack()
    {
        QByteArray data;
        // 300 is more than 256, so every byte value occurs: 0 to 255, then 0 to 43 again as the
        // cast to char wraps.
        for (int i = 0; i < 300; ++i)
            data += char(i);
        RegDocument doc;
        doc.setValue(QStringLiteral("HKEY_CURRENT_USER\\X"), QStringLiteral("Blob"), regtype::Binary, data);
        const QByteArray text = doc.render();
        const QList<QByteArray> lines = text.split('\n');
        // Each byte takes two digits and a comma, so 300 of them need about 900 characters. At no
        // more than 80 per line that is at least a dozen lines, and a bound of five leaves the
        // exact wrap width free to change.
        int continued = 0;
        for (const QByteArray &line : lines) {
            QVERIFY2(line.size() <= 80, line.constData());
            if (line.startsWith("  "))
                ++continued;
        }
        QVERIFY(continued > 5);
        const auto back = RegDocument::parse(text);
        QVERIFY(back);
        QCOMPARE(back->keys[0].values[0].data, data);
    }

    // The import forms remove what came before them; a key named twice is one key.
    void deletionAndRepeatedKeys()
    {
        // Read from top to bottom, [-...\b] removes B whatever its case and swallows the value
        // below it. The last section then reopens the first A, where "X" replaces "x" and "y"=-
        // deletes y. What is left is A with one value, and A\Sub.
        const QByteArray text = "REGEDIT4\n\n"
                                "[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\"y\"=\"2\"\n\n"
                                "[HKEY_CURRENT_USER\\A\\Sub]\n\"z\"=\"3\"\n\n"
                                "[HKEY_CURRENT_USER\\B]\n\"w\"=\"4\"\n\n"
                                "[-HKEY_CURRENT_USER\\b]\n\"dropped\"=\"5\"\n\n"
                                "[hkey_current_user\\a]\n\"X\"=\"6\"\n\"y\"=-\n";
        const auto doc = RegDocument::parse(text);
        QVERIFY(doc);
        QCOMPARE(doc->keys.size(), 2);
        QCOMPARE(doc->keys[0].path, QByteArray("HKEY_CURRENT_USER\\A"));
        QCOMPARE(doc->keys[0].values.size(), 1);
        QCOMPARE(doc->keys[0].values[0].data, QByteArray("6") + '\0');
        QVERIFY(!doc->keyExists(QStringLiteral("HKEY_CURRENT_USER\\B")));
        QVERIFY(doc->keyExists(QStringLiteral("hkey_current_user\\a\\SUB")));
        // A key with a section below it exists even without a section of its own.
        QVERIFY(doc->keyExists(QStringLiteral("HKEY_CURRENT_USER")));
        // Paths are matched by whole parts between backslashes, so "A\Su" does not exist although
        // it is the beginning of "A\Sub".
        QVERIFY(!doc->keyExists(QStringLiteral("HKEY_CURRENT_USER\\A\\Su")));
    }

    // A document made by ensureKey and setValue alone, without a parse: its look-ups
    // follow every change, also after the tree of paths and a section's value index
    // were made, and a copy changes apart from the original.
    void lookUpsFollowChanges()
    {
        const QString a = QStringLiteral("HKEY_CURRENT_USER\\A");
        const QString sub = a + QStringLiteral("\\Sub");
        RegDocument doc;
        QVERIFY(!doc.keyExists(a));  // makes the tree of paths
        // A backslash at the end is dropped from the path, so both spellings mean one key.
        QCOMPARE(doc.ensureKey(sub + QLatin1Char('\\')).path, sub.toUtf8());
        QVERIFY(doc.keyExists(QStringLiteral("hkey_current_user\\a")));
        // The two look-ups differ: keyExists is content with a section further down, while findKey
        // wants a section of the key's own and gives null without one.
        QVERIFY(!doc.findKey(a));
        for (int i = 0; i < 12; ++i)  // more values than are searched one by one
            doc.setValue(a, QStringLiteral("V%1").arg(i), regtype::Dword, dwordBytes(uint32_t(i)));
        QCOMPARE(doc.findValue(a, QStringLiteral("v11"))->data, dwordBytes(11));  // makes the value index
        // Setting an existing value takes the old entry out and appends the new one under the new
        // spelling. Every later entry moves down by one place, so a value index that was not
        // updated would now point at the wrong values.
        doc.setValue(a, QStringLiteral("v3"), regtype::Dword, dwordBytes(33));
        // Taken while the value index exists and before V4 changes, so the copy must keep V4 as 4
        // while the original goes to 44. Both hold 33 for V3.
        const RegDocument copy = doc;
        doc.setValue(a, QStringLiteral("V4"), regtype::Dword, dwordBytes(44));

        QCOMPARE(doc.keys.size(), 2);
        // Sub was made first and A second, so A is at position 1. Comparing addresses shows that
        // the look-up gives the entry in the list itself and not a copy.
        QCOMPARE(doc.findKey(a), &doc.keys[1]);
        QCOMPARE(doc.keys[1].values.size(), 12);
        QCOMPARE(doc.keys[1].values.last().name, QByteArray("V4"));
        for (int i = 0; i < 12; ++i) {
            const uint32_t expected = i == 3 ? 33 : i == 4 ? 44 : uint32_t(i);
            QCOMPARE(doc.findValue(a, QStringLiteral("V%1").arg(i))->data, dwordBytes(expected));
            QCOMPARE(copy.findValue(a, QStringLiteral("V%1").arg(i))->data, dwordBytes(i == 3 ? 33 : uint32_t(i)));
        }
        QCOMPARE(doc.findValue(a, QStringLiteral("v3"))->name, QByteArray("v3"));
        QCOMPARE(RegDocument::parse(doc.render())->render(), doc.render());
    }

    // A name that begins with U+FEFF keeps it in every look-up (found by fuzzing): the
    // parse once merged "\uFEFFV" with "V" while the look-ups told them apart, so the
    // value "V" of such a file could not be read, and a key existed only under the
    // name without it.
    void leadingByteOrderMarkInNames()
    {
        // A byte order mark is skipped at the very start of a file, but here the marks stand
        // inside the text and belong to the names. That makes three separate keys, and two
        // separate values in the second.
        const QByteArray text = "REGEDIT4\n\n[\xEF\xBB\xBFHKEY_CURRENT_USER\\A]\n\n[HKEY_CURRENT_USER\\A]\n"
                                "\"\xEF\xBB\xBFV\"=\"1\"\n\"V\"=\"2\"\n\n[\xEF\xBB\xBFHKEY_CURRENT_USER\\B]\n\n";
        const auto doc = RegDocument::parse(text);
        QVERIFY(doc);
        QCOMPARE(doc->keys.size(), 3);
        const QString a = QStringLiteral("HKEY_CURRENT_USER\\A");
        QCOMPARE(doc->findKey(a), &doc->keys[1]);
        QCOMPARE(doc->findKey(QChar(0xFEFF) + a), &doc->keys[0]);
        QCOMPARE(doc->keys[1].values.size(), 2);
        QCOMPARE(doc->findValue(a, QStringLiteral("V"))->data, QByteArray("2") + '\0');
        QCOMPARE(doc->findValue(a, QChar(0xFEFF) + QStringLiteral("V"))->data, QByteArray("1") + '\0');
        QVERIFY(!doc->keyExists(QStringLiteral("HKEY_CURRENT_USER\\B")));
        QVERIFY(doc->keyExists(QChar(0xFEFF) + QStringLiteral("HKEY_CURRENT_USER\\B")));
        QCOMPARE(doc->render(), text);
    }

    // The rows store the value as "V" and the test asks for "v", so each row that has a value also
    // tests that case is ignored.
    void readString_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("fails");
        QTest::newRow("REG_SZ") << QByteArray(R"("V"="abc")") << QStringLiteral("abc") << false;
        // A missing value reads as empty text without an error. readInteger has no such neutral
        // result and raises one instead.
        QTest::newRow("missing") << QByteArray() << QString() << false;
        QTest::newRow("empty text") << QByteArray(R"("V"="")") << QString() << false;
        QTest::newRow("UTF-8") << QByteArray("\"V\"=\"M\xc3\xbcsik\"") << QStringLiteral("M\u00fcsik") << false;
        QTest::newRow("REG_EXPAND_SZ, not expanded") << QByteArray(R"("V"=hex(2):25,48,4f,4d,45,25,00)")
                                                     << QStringLiteral("%HOME%") << false;
        QTest::newRow("up to the first NUL") << QByteArray(R"("V"=hex(1):61,00,62,00)") << QStringLiteral("a")
                                             << false;
        QTest::newRow("no NUL at all") << QByteArray(R"("V"=hex(1):61,62)") << QStringLiteral("ab") << false;
        // With no data the type does not matter and the result is empty text. As soon as there is
        // data, as in the REG_BINARY row, a type that is not a string raises an error, even if the
        // bytes would make readable text.
        QTest::newRow("other type without data") << QByteArray(R"("V"=hex:)") << QString() << false;
        QTest::newRow("REG_DWORD") << QByteArray(R"("V"=dword:00000080)") << QString() << true;
        QTest::newRow("REG_BINARY") << QByteArray(R"("V"=hex:61,00)") << QString() << true;
        QTest::newRow("REG_MULTI_SZ") << QByteArray(R"("V"=hex(7):61,00,00)") << QString() << true;
    }

    void readString()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        QFETCH(bool, fails);
        writeAll(storePath(), storeWith(line.isEmpty() ? QByteArray() : line + "\n"));
        Registry registry;
        QVERIFY(registry.openKey(Key, false));
        // Both outcomes meet here: a returned value is right just for rows that should not fail,
        // and an exception just for those that should. If an unexpected error comes, its message
        // is shown as the reason for the failure.
        try {
            const QString value = registry.readString(QStringLiteral("v"));
            QVERIFY(!fails);
            QCOMPARE(value, expected);
        } catch (const RegistryError &e) {
            QVERIFY2(fails, e.what());
            // The error carries the name as the caller gave it, "v", and not the stored spelling
            // "V".
            QCOMPARE(e.valueName(), QStringLiteral("v"));
            QVERIFY(e.text().contains(QStringLiteral("\"v\"")));
        }
    }

    void readInteger_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("fails");
        QTest::newRow("REG_DWORD") << QByteArray(R"("V"=dword:00000005)") << 5 << false;
        // The 32 bits are taken as a signed int, so ffffffff is -1.
        QTest::newRow("negative") << QByteArray(R"("V"=dword:ffffffff)") << -1 << false;
        // Short data is filled up with zero bytes and not with the sign: 0x96 gives 150, where
        // extending the sign would give -106. By the same rule, no bytes at all give 0.
        QTest::newRow("one byte") << QByteArray(R"("V"=hex(4):96)") << 150 << false;
        QTest::newRow("no bytes") << QByteArray(R"("V"=hex(4):)") << 0 << false;
        // More than four bytes are refused even when the extra one is zero, and nothing is cut
        // off.
        QTest::newRow("five bytes") << QByteArray(R"("V"=hex(4):01,00,00,00,00)") << 0 << true;
        QTest::newRow("missing") << QByteArray() << 0 << true;
        // Types are not converted: the text "128" is no integer, and neither are four bytes stored
        // as big-endian or binary.
        QTest::newRow("REG_SZ") << QByteArray(R"("V"="128")") << 0 << true;
        QTest::newRow("big-endian dword") << QByteArray(R"("V"=hex(5):00,00,00,80)") << 0 << true;
        QTest::newRow("REG_BINARY") << QByteArray(R"("V"=hex:80,00,00,00)") << 0 << true;
    }

    void readInteger()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        QFETCH(bool, fails);
        writeAll(storePath(), storeWith(line.isEmpty() ? QByteArray() : line + "\n"));
        Registry registry;
        QVERIFY(registry.openKey(Key, false));
        try {
            const int value = registry.readInteger(QStringLiteral("v"));
            QVERIFY(!fails);
            QCOMPARE(value, expected);
        } catch (const RegistryError &e) {
            QVERIFY2(fails, e.what());
            QCOMPARE(e.valueName(), QStringLiteral("v"));
            QVERIFY(e.text().contains(QStringLiteral("\"v\"")));
        }
    }

    void readBool()
    {
        writeAll(storePath(), storeWith("\"a\"=dword:00000005\n\"b\"=dword:00000000\n\"c\"=\"1\"\n"));
        Registry registry;
        QVERIFY(registry.openKey(Key, false));
        // A value other than 0 or 1 still counts: 5 is true. The type rules are those of
        // readInteger, so the string "1" and the missing "d" both raise an error.
        QCOMPARE(registry.readBool(QStringLiteral("a")), true);
        QCOMPARE(registry.readBool(QStringLiteral("b")), false);
        QVERIFY_THROWS_EXCEPTION(RegistryError, registry.readBool(QStringLiteral("c")));
        QVERIFY_THROWS_EXCEPTION(RegistryError, registry.readBool(QStringLiteral("d")));
    }

    void noKeyOpen()
    {
        Registry registry;
        // Without an open key even readString raises an error, although with one a missing value
        // would simply read as empty. The write must fail before it touches the disk, so no file
        // may appear.
        QVERIFY_THROWS_EXCEPTION(RegistryError, registry.readString(QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(RegistryError, registry.writeInteger(QStringLiteral("x"), 1));
        QVERIFY(!QFile::exists(storePath()));
    }

    void openKeyWithoutCreate()
    {
        Registry registry;
        QVERIFY(!registry.keyExists(Key));
        QVERIFY(!registry.openKey(Key, false));
        QVERIFY(!QFile::exists(storePath()));
        writeAll(storePath(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n");
        QVERIFY(!registry.openKey(Key, false));
        // The file lacks the blank line that render puts after a section, so any rewrite, even one
        // without a change, would show up here.
        QCOMPARE(readAll(storePath()), QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n"));
    }

    // Creating the key makes the folder and a file that names only that key; its parents
    // exist through it.
    void openKeyCreates()
    {
        Registry registry;
        QVERIFY(registry.openKey(Key, true));
        // The key is on disk as soon as openKey returns, before a value is written.
        QCOMPARE(readAll(storePath()), "REGEDIT4\n\n" + Section + "\n");
        QVERIFY(registry.keyExists(Key));
        QVERIFY(registry.keyExists(QStringLiteral("software\\tavrix-software")));
        QVERIFY(registry.keyExists(QStringLiteral("Software")));
        registry.writeString(QStringLiteral("Version"), QStringLiteral("1.10"));
        QCOMPARE(readAll(storePath()), "REGEDIT4\n\n" + Section + "\"Version\"=\"1.10\"\n\n");
    }

    // A write keeps every other key and value as it was and puts the value it writes after
    // the key's other values (under the name as now written).
    void writeKeepsTheRest()
    {
        // A write parses the file and renders all of it anew, so contents survive but layout does
        // not. The comment goes, a blank line follows the header, and the continued List becomes
        // one line.
        const QByteArray before = "REGEDIT4\n"
                                  "; kept keys and values\n"
                                  "[HKEY_CURRENT_USER\\Software\\Other]\n"
                                  "\"Blob\"=hex:01,02\n"
                                  "\n"
                                  "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrix-Software\\Sorvane MP3]\n"
                                  "\"bitrate\"=dword:00000080\n"
                                  "@=\"default\"\n"
                                  "\"List\"=hex(7):61,00,\\\n"
                                  "  00\n";
        writeAll(storePath(), before);
        Registry registry;
        QVERIFY(registry.openKey(Key, false));
        // The name matches "bitrate" whatever its case; the old entry goes and the new one is
        // appended as "Bitrate". 192 is 0xc0. The section keeps its own spelling, SOFTWARE.
        registry.writeInteger(QStringLiteral("Bitrate"), 192);
        registry.closeKey();
        const QByteArray after = "REGEDIT4\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Software\\Other]\n"
                                 "\"Blob\"=hex:01,02\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrix-Software\\Sorvane MP3]\n"
                                 "@=\"default\"\n"
                                 "\"List\"=hex(7):61,00,00\n"
                                 "\"Bitrate\"=dword:000000c0\n"
                                 "\n";
        QCOMPARE(readAll(storePath()), after);
        // Writers leave only the store and its lock file behind.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("Sorvane MP3.reg"), QStringLiteral("Sorvane MP3.reg.lock")}));
    }

    // A file that does not parse holds no key; the first write keeps it aside first.
    void brokenFileKeptAside()
    {
        const QByteArray broken = "REGEDIT4\n\n" + Section + "\"Bitrate\"=dword:zz\n";
        writeAll(storePath(), broken);
        Registry registry;
        // Looking for a key and opening it without create must leave the broken file alone: its
        // bytes stay the same and no .broken copy is made yet.
        QVERIFY(!registry.keyExists(Key));
        QVERIFY(!registry.openKey(Key, false));
        QCOMPARE(readAll(storePath()), broken);
        QVERIFY(!QFile::exists(storePath() + QStringLiteral(".broken")));
        // Creating the key is the first write. The old bytes go to .broken before a fresh store
        // takes the place of the file, so the user's text can still be recovered.
        QVERIFY(registry.openKey(Key, true));
        QCOMPARE(readAll(storePath() + QStringLiteral(".broken")), broken);
        QCOMPARE(readAll(storePath()), "REGEDIT4\n\n" + Section + "\n");
    }

    // A store that cannot be created or written: "open key" fails and nothing is left
    // half-done.
    void unwritableStore_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("config folder is a file") << QStringLiteral("file");
        QTest::newRow("read-only config home") << QStringLiteral("read-only home");
        QTest::newRow("read-only folder with the key") << QStringLiteral("read-only folder");
        QTest::newRow("read-only file with the key") << QStringLiteral("read-only file");
    }

    void unwritableStore()
    {
        QFETCH(QString, how);
        // The "file" row runs for root as well, since even root cannot create something below a
        // plain file. The other three depend on permission bits.
        if (how != QLatin1String("file") && runningAsRoot())
            QSKIP("permissions are not enforced for root");
        Registry registry;
        if (how == QLatin1String("file")) {
            writeAll(folder(), "not a folder");
        } else if (how == QLatin1String("read-only home")) {
            QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            writeAll(storePath(), storeWith("\"Bitrate\"=dword:00000080\n"));
            if (how == QLatin1String("read-only folder"))
                QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
            else
                QVERIFY(QFile::setPermissions(storePath(), QFile::ReadOwner));
        }
        // In the last two rows the file can be read and holds the key, and still the answer is no:
        // a store that cannot be written counts as having no key, so a caller learns this at
        // opening and not at its first write.
        QVERIFY(!registry.keyExists(Key));
        QVERIFY(!registry.openKey(Key, false));
        QVERIFY(!registry.openKey(Key, true));
        // The home folder must be writable again before cleanup, which restores just folder(). The
        // results are ignored because not every row has a file at storePath().
        QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    // A write that cannot be stored after the key was opened raises an error naming the
    // value, and leaves what is there.
    void writeFailureNamesValue()
    {
        Registry registry;
        QVERIFY(registry.openKey(Key, true));
        // A folder in place of the file blocks both reading and writing, and unlike permission
        // bits it does so for root too. It is put there after openKey, so the failure comes up in
        // the write itself.
        QVERIFY(QFile::remove(storePath()));
        QVERIFY(QDir().mkdir(storePath()));
        try {
            registry.writeInteger(QStringLiteral("Bitrate"), 128);
            QFAIL("no write failure");
        } catch (const RegistryError &e) {
            QCOMPARE(e.valueName(), QStringLiteral("Bitrate"));
            QVERIFY2(e.text().contains(QStringLiteral("\"Bitrate\"")), e.what());
            QVERIFY2(e.text().contains(storePath()), e.what());
        }
        // The obstacle must still be there: a failed write may not clear the path to make room for
        // itself.
        QVERIFY(QFileInfo(storePath()).isDir());
        // A store that cannot be read fails a read of any value as well.
        QVERIFY_THROWS_EXCEPTION(RegistryError, registry.readString(QStringLiteral("Version")));
    }

    // What an interrupted write left beside the store is replaced, not written through.
    void leftoverLinkNotFollowed()
    {
        // The .new file beside the store is where a write prepares its contents. Here that name is
        // a link to another file, which would be overwritten if the write opened the link and
        // followed it.
        const QString victim = dir_->path() + QStringLiteral("/victim");
        writeAll(victim, "keep me");
        QDir().mkpath(folder());
        QVERIFY(QFile::link(victim, storePath() + QStringLiteral(".new")));
        Registry registry;
        QVERIFY(registry.openKey(Key, true));
        QCOMPARE(readAll(victim), QByteArray("keep me"));
        QCOMPARE(readAll(storePath()), "REGEDIT4\n\n" + Section + "\n");
        // QFile::exists follows links and the victim is still there, so a link left behind would
        // be noticed.
        QVERIFY(!QFile::exists(storePath() + QStringLiteral(".new")));
    }

    // A store that is a link to a file elsewhere stays a link; its target gets the change.
    void linkedStoreStaysLinked()
    {
        const QString target = dir_->path() + QStringLiteral("/dotfiles/store.reg");
        writeAll(target, storeWith(QByteArray()));
        // The link needs its folder to exist, since no Registry has made it yet.
        QDir().mkpath(folder());
        QVERIFY(QFile::link(target, storePath()));
        Registry registry;
        QVERIFY(registry.openKey(Key, false));
        registry.writeBool(QStringLiteral("Private"), true);
        // Renaming a new file onto storePath() would replace the link with a plain file, so the
        // write has to work on the path the link leads to.
        QVERIFY(QFileInfo(storePath()).isSymLink());
        QCOMPARE(readAll(target), storeWith("\"Private\"=dword:00000001\n"));
    }

    // The file keeps the permissions that its owner gave it.
    void permissionsKept()
    {
        writeAll(storePath(), storeWith(QByteArray()));
        // chmod sets exactly these bits whatever the umask is. A write that puts a new file in
        // place of the old one has to carry the mode over, or the file would end up with that of a
        // newly made one.
        QVERIFY(::chmod(QFile::encodeName(storePath()).constData(), 0640) == 0);
        Registry registry;
        QVERIFY(registry.openKey(Key, false));
        registry.writeString(QStringLiteral("OutputDir"), QStringLiteral("/x/"));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(storePath()).constData(), &st) == 0);
        // The mask drops the file type bits that st_mode also holds and leaves the permissions and
        // the set-ID and sticky bits.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(readAll(storePath()), storeWith("\"OutputDir\"=\"/x/\"\n"));
    }
};

// The main function made here uses a QCoreApplication, so the tests run without a display. The
// .moc file has to be included below because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestPlatformRegistry)
#include "tst_platform_registry.moc"
