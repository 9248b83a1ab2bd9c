// The about window's library line: the version text from four bytes, "(not loaded)",
// and the version asked of a library first loaded after start-up.
#include "about.h"

#include <QtTest>

Q_DECLARE_METATYPE(BladeVersionBytes)

class TestAboutLine : public QObject {
    Q_OBJECT

private slots:
    void versionLine_data()
    {
        QTest::addColumn<BladeVersionBytes>("version");
        QTest::addColumn<QString>("line");
        QTest::newRow("1.2 and 0.92") << BladeVersionBytes{1, 2, 0, 92} << "BladeDLL v1.2 using BladeEnc v0.92";
        QTest::newRow("5 is not 05") << BladeVersionBytes{1, 5, 3, 5} << "BladeDLL v1.5 using BladeEnc v3.5";
        QTest::newRow("255") << BladeVersionBytes{255, 255, 255, 255} << "BladeDLL v255.255 using BladeEnc v255.255";
        QTest::newRow("zeros") << BladeVersionBytes{0, 0, 0, 0} << "BladeDLL v0.0 using BladeEnc v0.0";
    }
    void versionLine()
    {
        QFETCH(BladeVersionBytes, version);
        QTEST(BladeVersionLine(version), "line");
    }

    void notLoaded()
    {
        int queries = 0;
        const BladeEncAccess access{[] { return false; }, [] { return BladeVersionBytes{1, 2, 0, 92}; },
                                    [&] { ++queries; return BladeVersionBytes{}; }};
        QCOMPARE(BladeInfoLine(access), QStringLiteral("(not loaded)"));
        QCOMPARE(queries, 0);
        QCOMPARE(BladeInfoLine(BladeEncAccess{}), QStringLiteral("(not loaded)"));
    }

    // Loaded at start-up: the record filled then is shown; the library is not asked again.
    void recordFilledAtStartUp()
    {
        int loads = 0, queries = 0;
        const BladeEncAccess access{[&] { ++loads; return true; }, [] { return BladeVersionBytes{1, 2, 0, 92}; },
                                    [&] { ++queries; return BladeVersionBytes{9, 9, 9, 9}; }};
        QCOMPARE(BladeInfoLine(access), QStringLiteral("BladeDLL v1.2 using BladeEnc v0.92"));
        QCOMPARE(loads, 1);
        QCOMPARE(queries, 0);
    }

    // Loaded only later (by this window or by a batch): the empty record would show
    // v0.0, so the library is asked now and its answer is kept in the record.
    void firstLoadedLater()
    {
        BladeVersionBytes record{};
        bool available = false;
        int queries = 0;
        const BladeEncAccess access{[&] { return available; }, [&] { return record; },
                                    [&] { ++queries; record = {1, 2, 0, 92}; return record; }};
        QCOMPARE(BladeInfoLine(access), QStringLiteral("(not loaded)"));
        available = true;
        QCOMPARE(BladeInfoLine(access), QStringLiteral("BladeDLL v1.2 using BladeEnc v0.92"));
        QCOMPARE(BladeInfoLine(access), QStringLiteral("BladeDLL v1.2 using BladeEnc v0.92"));
        QCOMPARE(queries, 1);
    }

    void homePage()
    {
        QVERIFY(HomePage.startsWith(QStringLiteral("https://")));
        QCOMPARE(AboutProductLine, QStringLiteral("Sorvane MP3 v1.11"));
    }
};

QTEST_GUILESS_MAIN(TestAboutLine)
#include "tst_info_about.moc"
