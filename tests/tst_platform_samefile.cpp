// Whether two paths lead to one file: by the path with its links resolved, whether the
// file exists yet or not, and by device and inode for a hard link.
#include "samefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

class TestSameFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString oldCurrent_;

    // `path` with "{dir}" standing for the temporary folder; without it, relative to the
    // temporary folder, which is the current one during the tests.
    QString at(QString path) const { return path.replace(QStringLiteral("{dir}"), dir_.path()); }

private slots:
    // in/song.mp3 the input, in/other.mp3 another file, in/copy.mp3 a copy of the input,
    // in/link.mp3 a symbolic link to it, in/hard.mp3 a hard link, in/sub/ a folder;
    // outlink a link to the folder in, sublink a link to in/sub.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        const QDir dir(dir_.path());
        QVERIFY(dir.mkpath(QStringLiteral("in/sub")));
        for (const char *name : {"in/song.mp3", "in/other.mp3", "in/copy.mp3"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("the same bytes"), qint64(14));
        }
        const auto native = [&](const char *name) { return QFile::encodeName(dir.filePath(QLatin1String(name))); };
        QCOMPARE(::symlink("song.mp3", native("in/link.mp3").constData()), 0);
        QCOMPARE(::link(native("in/song.mp3").constData(), native("in/hard.mp3").constData()), 0);
        QCOMPARE(::symlink("in", native("outlink").constData()), 0);
        QCOMPARE(::symlink("in/sub", native("sublink").constData()), 0);
        oldCurrent_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(oldCurrent_); }

    void sameFile_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("same");
        QTest::newRow("beside the input, same name") << "{dir}/in/song.mp3" << "{dir}/in/song.mp3" << true;
        QTest::newRow("dots and doubled slashes") << "{dir}/in/./sub/..//song.mp3" << "{dir}/in/song.mp3" << true;
        QTest::newRow("relative against absolute") << "in/song.mp3" << "{dir}/in/song.mp3" << true;
        QTest::newRow("output folder a link to the input's") << "{dir}/outlink/song.mp3" << "{dir}/in/song.mp3" << true;
        QTest::newRow("a symbolic link to the input") << "{dir}/in/link.mp3" << "{dir}/in/song.mp3" << true;
        QTest::newRow("the input a symbolic link") << "{dir}/in/song.mp3" << "{dir}/in/link.mp3" << true;
        QTest::newRow("a hard link") << "{dir}/in/hard.mp3" << "{dir}/in/song.mp3" << true;
        // ".." after a link leaves the folder the link leads to, not the link's own.
        QTest::newRow("'..' after a link to a folder") << "{dir}/sublink/../song.mp3" << "{dir}/in/song.mp3" << true;
        QTest::newRow("neither there yet, one path") << "{dir}/new/x.mp3" << "{dir}/new/./x.mp3" << true;
        QTest::newRow("another file") << "{dir}/in/other.mp3" << "{dir}/in/song.mp3" << false;
        QTest::newRow("a copy with the same bytes") << "{dir}/in/copy.mp3" << "{dir}/in/song.mp3" << false;
        QTest::newRow("not there yet") << "{dir}/in/sub/song.mp3" << "{dir}/in/song.mp3" << false;
        QTest::newRow("not there yet, in folders to be made") << "{dir}/outlink/a/b/song.mp3" << "{dir}/in/song.mp3"
                                                              << false;
        QTest::newRow("one name in another folder") << "{dir}/song.mp3" << "{dir}/in/song.mp3" << false;
    }
    void sameFile()
    {
        QFETCH(QString, output);
        QFETCH(QString, input);
        QFETCH(bool, same);
        QCOMPARE(platform::SameFile(at(output), at(input)), same);
        QCOMPARE(platform::SameFile(at(input), at(output)), same);
    }

    // Resolved as far as the path exists; the folders and the file still to be made follow
    // by name.
    void resolvedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("resolved");  // below the temporary folder, resolved itself
        QTest::newRow("an existing file") << "{dir}/in/song.mp3" << "in/song.mp3";
        QTest::newRow("through a link to a folder") << "{dir}/outlink/song.mp3" << "in/song.mp3";
        QTest::newRow("a link to a file") << "{dir}/in/link.mp3" << "in/song.mp3";
        QTest::newRow("folders to be made below a link") << "{dir}/outlink/a/./b/x.mp3" << "in/a/b/x.mp3";
        QTest::newRow("'..' among the names to be made") << "outlink/a/../x.mp3" << "in/x.mp3";
        QTest::newRow("'..' after a link") << "sublink/../new.mp3" << "in/new.mp3";
    }
    void resolvedPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, resolved);
        const QString top = QDir(dir_.path()).canonicalPath();
        QCOMPARE(platform::ResolvedPath(at(path)), top + QLatin1Char('/') + resolved);
    }
};

QTEST_GUILESS_MAIN(TestSameFile)
#include "tst_platform_samefile.moc"
