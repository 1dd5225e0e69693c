// A file is replaced only when its bytes or its permissions differ from what is written; one
// that already holds them is left alone (the same inode, no new file beside it).
#include "Platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// The defaults stand for a failed stat(): -1 can't equal any masked permission value, so a missing
// file never passes a mode check.
struct Stat
{
    ino_t inode = 0;
    int mode = -1;
};
Stat statOf(const QString &path)
{
    // The `struct` keyword is needed because the function stat() has the same name as the type.
    struct stat s = {};
    if (::stat(QFile::encodeName(path).constData(), &s) != 0)
        return {};
    // The mask drops the file type bits, so the result compares directly with a literal such as
    // 0600.
    return {s.st_ino, int(s.st_mode & 0777)};
}
} // namespace

// Each row puts a file in place with given bytes and mode, writes through SafeFile, and compares
// stat results from before and after. The inode number tells a replaced file from one left alone,
// and the mode must end as 0600 either way.
class tst_SafeFile : public QObject
{
    Q_OBJECT
private slots:
    void replacesOnlyWhatDiffers_data();
    void replacesOnlyWhatDiffers();
};

void tst_SafeFile::replacesOnlyWhatDiffers_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("modeBefore");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("same bytes, same mode")
        << QByteArray("a=1\n") << 0600 << QByteArray("a=1\n") << false;
    QTest::newRow("same size, other bytes")
        << QByteArray("a=1\n") << 0600 << QByteArray("a=2\n") << true;
    QTest::newRow("longer") << QByteArray("a=1\n") << 0600 << QByteArray("a=10\n") << true;
    QTest::newRow("empty to empty") << QByteArray() << 0600 << QByteArray() << false;
    // Equal bytes aren't enough to skip the write: 0644 differs from 0600, so the file has to be
    // replaced.
    QTest::newRow("same bytes, readable by all")
        << QByteArray("a=1\n") << 0644 << QByteArray("a=1\n") << true;
    QTest::newRow("same bytes, not writable")
        << QByteArray("a=1\n") << 0400 << QByteArray("a=1\n") << true;
}

void tst_SafeFile::replacesOnlyWhatDiffers()
{
    QFETCH(QByteArray, before);
    QFETCH(int, modeBefore);
    QFETCH(QByteArray, written);
    QFETCH(bool, replaced);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    {
        // The block closes the file, which flushes its bytes, before the mode changes and the
        // first stat is taken.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), qint64(before.size()));
    }
    // Set after writing, as chmod isn't subject to the umask and a 0400 file could not be opened
    // for writing by an ordinary user.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(modeBefore)), 0);
    const Stat old = statOf(path);

    QString error;
    QVERIFY2(SafeFile::write(path, written, &error), qPrintable(error));

    const Stat now = statOf(path);
    // Rewriting the bytes in place would keep the inode, so the rows that expect a replacement
    // fail on it.
    QCOMPARE(now.inode != old.inode, replaced);
    QCOMPARE(now.mode, 0600);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), written);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file")});
}

QTEST_GUILESS_MAIN(tst_SafeFile)
#include "tst_safefile.moc"
