// The settings file under several running copies and under a copy killed while saving.
// The test program doubles as those copies: started with "--child", it saves in a loop.
#include "configstore.h"
#include "konfig.h"
#include "messagebox.h"
#include "registry.h"
#include "storefixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace platform;

using storefixture::readAll;

namespace {

const QString ProgramDir = QStringLiteral("/opt/sorvane/");

// Values that no copy writes, to see that nobody loses them.
QByteArray unknownValues(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "\"Unknown" + QByteArray::number(i) + "\"=hex:" + QByteArray(40, 'a').toHex(',') + "\n";
    return lines;
}

// What a copy saves in round `round`: every field differs from round to round.
TKonfig konfigFor(int copy, int round)
{
    TKonfig k;
    k.Private = round % 2;
    k.Copyright = copy % 2;
    k.Original = (round / 2) % 2;
    k.ExistAction = round % 3;
    k.Bitrate = 1000 * copy + round;
    k.OutputDir = QStringLiteral("/out/%1/%2/").arg(copy).arg(round);
    k.LastOpenDir = QStringLiteral("/in/%1/%2/").arg(copy).arg(round);
    return k;
}

// --child save <copy> <rounds>: each round saves the settings and adds one value of its own.
// --child save <copy> 0: saves until killed, printing "saving" once the first save is done.
int runChild(const QStringList &args)
{
    const int copy = args.value(3).toInt();
    const int rounds = args.value(4).toInt();
    for (int round = 0; rounds == 0 || round < rounds; ++round) {
        Konfig = konfigFor(copy, round);
        if (!settings::SaveConfig(nullptr))
            return 2;
        if (rounds > 0) {
            Registry registry;
            if (!registry.openKey(settings::ConfigKey, false))
                return 3;
            registry.writeInteger(QStringLiteral("Copy%1-%2").arg(copy).arg(round), round);
        } else if (round == 0) {
            std::printf("saving\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

class TestSettingsDurability : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;

    QString storePath() const { return RegistryFile::defaultPath(); }

    void startChild(QProcess &child, int copy, int rounds)
    {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("save"), QString::number(copy),
                     QString::number(rounds)});
        QVERIFY(child.waitForStarted());
    }

    void writeStartFile(int unknown)
    {
        Konfig = konfigFor(0, 0);
        QVERIFY(settings::SaveConfig(nullptr));
        QFile file(storePath());
        const QByteArray bytes = readAll(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.left(bytes.size() - 1) + unknownValues(unknown) + "\n");
    }

    // The file parses, holds the eight values of one save and every unknown value.
    void verifyStore(int unknown)
    {
        const auto doc = RegDocument::parse(readAll(storePath()));
        QVERIFY2(doc, "the settings file does not parse");
        QVERIFY(!QFile::exists(storePath() + QStringLiteral(".broken")));
        const QString key = QStringLiteral("HKEY_CURRENT_USER\\") + settings::ConfigKey;
        for (int i = 0; i < unknown; ++i) {
            const RegValue *value = doc->findValue(key, QStringLiteral("Unknown%1").arg(i));
            QVERIFY(value);
            QCOMPARE(value->data, QByteArray(40, 'a'));
        }
        for (const char *name : {"Version", "Private", "Copyright", "Original", "ExistAction", "Bitrate",
                                 "OutputDir", "LastOpenDir"})
            QVERIFY2(doc->findValue(key, QString::fromLatin1(name)), name);
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->path()));
    }

    void cleanup()
    {
        dir_.reset();
    }

    // Two copies save at the same time, each also adding values of its own: none of
    // them is lost, and each of the eight values comes from one of the saves.
    void concurrentSavesLoseNothing()
    {
        constexpr int Rounds = 25;
        constexpr int Unknown = 20;
        writeStartFile(Unknown);
        QProcess first, second;
        startChild(first, 1, Rounds);
        startChild(second, 2, Rounds);
        QVERIFY(first.waitForFinished(300000));
        QVERIFY(second.waitForFinished(300000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        verifyStore(Unknown);
        Registry registry;
        QVERIFY(registry.openKey(settings::ConfigKey, false));
        for (int copy = 1; copy <= 2; ++copy) {
            for (int round = 0; round < Rounds; ++round)
                QCOMPARE(registry.readInteger(QStringLiteral("Copy%1-%2").arg(copy).arg(round)), round);
        }
        const int bitrate = registry.readInteger(QStringLiteral("Bitrate"));
        QVERIFY2(bitrate == 1000 + Rounds - 1 || bitrate == 2000 + Rounds - 1, qPrintable(QString::number(bitrate)));
        QCOMPARE(registry.readString(QStringLiteral("Version")), QStringLiteral("1.10"));
        QCOMPARE(QDir(dir_->path() + QStringLiteral("/Tavrix-Software")).entryList(QDir::Files),
                 QStringList({QStringLiteral("Sorvane MP3.reg"), QStringLiteral("Sorvane MP3.reg.lock")}));
    }

    // A copy killed at any moment of its saving leaves the old or the new file, whole.
    // Half of the kills come at a random time, half as soon as a new file appears beside
    // the old one, that is while it is being written and flushed.
    void killedWhileSavingLeavesAWholeFile()
    {
        constexpr int Kills = 30;
        constexpr int Unknown = 300;  // a file of some size, so that writing it takes a while
        writeStartFile(Unknown);
        const QString leftover = storePath() + QStringLiteral(".new");
        const QByteArray leftoverName = QFile::encodeName(leftover);
        int caughtWriting = 0;
        for (int i = 0; i < Kills; ++i) {
            QProcess child;
            startChild(child, 1, 0);
            QVERIFY(child.waitForReadyRead(60000));
            QCOMPARE(child.readAll(), QByteArray("saving\n"));
            if (i % 2) {
                QTest::qSleep(int(QRandomGenerator::global()->bounded(300)));
            } else {
                QElapsedTimer waited;
                waited.start();
                while (::access(leftoverName.constData(), F_OK) != 0 && waited.elapsed() < 60000)
                    ;
            }
            child.kill();
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            if (QFile::exists(leftover))
                ++caughtWriting;
            verifyStore(Unknown);
        }
        qInfo("%d of %d kills came while a new file was being written", caughtWriting, Kills);
        QVERIFY(caughtWriting > 0);
        // The next save goes through as usual and clears what the killed copy left.
        Konfig = konfigFor(3, 3);
        QVERIFY(settings::SaveConfig(nullptr));
        verifyStore(Unknown);
        QVERIFY(!QFile::exists(leftover));
        Konfig = TKonfig();
        QVERIFY(settings::LoadConfig(nullptr));
        QCOMPARE(Konfig.Bitrate, 3003);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(app.arguments());
    TestSettingsDurability test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_durability.moc"
