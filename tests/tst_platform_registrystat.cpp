// The registry store when the system cannot tell what the opened settings file is
// (fstat fails): the file counts as unreadable, for the reason the system gave, and a
// write leaves it as it is. The store once went on with the unset result of the failed
// call and reported whatever that held ("Not a regular file", "Is a directory").
//
// This program puts its own fstat in front of the C library's, failing it for the
// settings file while a test asks it to.
#include "file.h"
#include "registry.h"
#include "storefixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

QByteArray failingPath;  // fstat fails on a descriptor of this file while set
int failingErrno = 0;

QByteArray pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}

}  // namespace

extern "C" int fstat(int fd, struct stat *buf) noexcept
{
    if (!failingPath.isEmpty() && pathOf(fd) == failingPath) {
        errno = failingErrno;
        return -1;
    }
    using Fstat = int (*)(int, struct stat *);
    static const Fstat next = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
    return next(fd, buf);
}

class TestRegistryStat : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString storePath() const { return RegistryFile::defaultPath(); }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->path()));
    }
    void cleanup()
    {
        failingPath.clear();
        dir_.reset();
    }

    void failedStatIsAReadError_data()
    {
        QTest::addColumn<int>("err");
        QTest::newRow("input/output error") << EIO;
        QTest::newRow("value too large") << EOVERFLOW;
    }
    void failedStatIsAReadError()
    {
        QFETCH(int, err);
        const QByteArray stored = storefixture::storeWith("\"Bitrate\"=dword:00000080\n");
        storefixture::writeAll(storePath(), stored);
        const QString reason = QString::fromLocal8Bit(std::strerror(err));
        failingPath = QFile::encodeName(QFileInfo(storePath()).canonicalFilePath());
        failingErrno = err;

        const RegistryFile::Snapshot now = RegistryFile().read();
        QCOMPARE(now.state, RegistryFile::State::Unreadable);
        QCOMPARE(now.error, reason);

        Registry registry;
        QVERIFY(!registry.keyExists(QStringLiteral("Software\\Tavrix-Software\\Sorvane MP3")));
        QString raised;
        try {
            RegistryFile().update([](RegDocument &doc) { doc.ensureKey(QStringLiteral("HKEY_CURRENT_USER\\X")); });
        } catch (const FileError &e) {
            raised = e.text();
        }
        QCOMPARE(raised, QStringLiteral("Cannot read file \"%1\". %2").arg(storePath(), reason));

        failingPath.clear();
        QCOMPARE(storefixture::readAll(storePath()), stored);
        QVERIFY(!QFile::exists(storePath() + QStringLiteral(".broken")));
    }
};

QTEST_GUILESS_MAIN(TestRegistryStat)
#include "tst_platform_registrystat.moc"
