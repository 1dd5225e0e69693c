// Every screen of the screenshot tour, in Chinese and in English: the words fit their space
// (or are elided with a tooltip), every control has a name a screen reader can say, and in
// English no Chinese is shown but what the service sent.
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// Runs the program's own screenshot tour once per language and checks the audit it writes, without
// opening a window in the test itself. initTestCase() first collects the Chinese words found in
// the service's sources. For each row everyScreen() calls tour(), which starts the program, waits
// for it to end and returns one JSON object per audited item. Each object is then checked for fit,
// for an accessible name and, in the English row, for Chinese that the collected words do not
// explain. Problems are gathered over the whole tour before the test fails, so one run shows them
// all.
class ScreenTourTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyScreen_data();
    void everyScreen();

private:
    QList<QJsonObject> tour(const QString &locale, QString *error);
    bool fromTheService(const QString &text) const;

    QSet<QString> m_serviceWords;
};

namespace {
// Matches whole runs of ideographs, CJK punctuation and full-width forms. Latin letters, digits
// and spaces end a run: "已连接，IP 1" yields the single run "已连接，".
const QRegularExpression
    kChinese(QStringLiteral("[\\x{3400}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]+"));
}

void ScreenTourTest::initTestCase()
{
    // What the reference service can send: every Chinese run in its sources (line names,
    // cities, packages, messages).
    const QString source = qEnvironmentVariable("ORVANEIP_SOURCE_DIR");
    // With an empty value the path below would become "/devservice" at the root of the file
    // system.
    QVERIFY2(!source.isEmpty(), "ORVANEIP_SOURCE_DIR is not set");
    // Looks at the .cpp files directly in the folder; subfolders are not entered.
    QDirIterator files(source + QStringLiteral("/devservice"), {QStringLiteral("*.cpp")});
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The whole text of a file is scanned, so Chinese in its comments counts as known too.
        for (const QRegularExpressionMatch &m : kChinese.globalMatch(text))
            m_serviceWords.insert(m.captured());
    }
    // A wrong folder simply yields no files. Stopping here names that cause, where the English row
    // would otherwise report every Chinese text as a problem.
    QVERIFY(!m_serviceWords.isEmpty());
}

bool ScreenTourTest::fromTheService(const QString &text) const
{
    for (const QRegularExpressionMatch &m : kChinese.globalMatch(text)) {
        const QString run = m.captured();
        // A run passes when it is part of a collected one, since a screen may show a piece of a
        // longer message. With "上海市" collected, "上海" passes; with only "上海" collected, "上海市" does
        // not. Every run in the text must pass, and a text without Chinese passes at once.
        const bool known = std::any_of(m_serviceWords.begin(), m_serviceWords.end(),
                                       [&](const QString &w) { return w.contains(run); });
        if (!known)
            return false;
    }
    return true;
}

QList<QJsonObject> ScreenTourTest::tour(const QString &locale, QString *error)
{
    QTemporaryDir dir;
    const QString audit = dir.filePath(QStringLiteral("audit.jsonl"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORVANEIP_SECRET_STORE"), QStringLiteral("memory"));
    env.insert(QStringLiteral("ORVANEIP_SCREEN_AUDIT"), audit);
    // All four are set, so that none left over from the machine's own environment can choose
    // another language than the row's.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        env.insert(QString::fromLatin1(name), locale);
    QProcess program;
    program.setProcessEnvironment(env);
    // The program's error output goes straight to the test's own, where it helps to explain a tour
    // that failed.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(ORVANEIP_GUI),
                  {QStringLiteral("--demo"), QStringLiteral("--data-dir"), dir.filePath("data"),
                   QStringLiteral("--screenshots"), dir.filePath(QStringLiteral("shots"))});
    // The exit code is looked at only once the program has ended. kill() matters for the timeout
    // alone; on a program that ended with another code it does nothing.
    if (!program.waitForFinished(240000) || program.exitCode() != 0) {
        program.kill();
        *error = QStringLiteral("the tour did not finish");
        return {};
    }
    QFile file(audit);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no audit written");
        return {};
    }
    QList<QJsonObject> entries;
    // One JSON object per line. A line that cannot be parsed becomes an empty object, which is not
    // lost: its "fits" reads as false, so everyScreen() reports it as needing 0 px of 0.
    while (!file.atEnd())
        entries << QJsonDocument::fromJson(file.readLine()).object();
    return entries;
}

void ScreenTourTest::everyScreen_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << QStringLiteral("zh_CN.UTF-8") << false;
    QTest::newRow("English") << QStringLiteral("en_US.UTF-8") << true;
}

void ScreenTourTest::everyScreen()
{
    QFETCH(QString, locale);
    QFETCH(bool, english);
    QString error;
    const QList<QJsonObject> entries = tour(locale, &error);
    // An empty audit fails here as well; otherwise the loop below would have nothing to check and
    // the test would pass.
    QVERIFY2(!entries.isEmpty(), qPrintable(error));

    QStringList problems;
    for (const QJsonObject &e : entries) {
        const QString where = e[QStringLiteral("screen")].toString() + QLatin1Char(' ') +
                              e[QStringLiteral("class")].toString() + QLatin1Char('#') +
                              e[QStringLiteral("object")].toString();
        const QString text = e[QStringLiteral("text")].toString();
        // 0x2026 is the ellipsis character. A shortened text is accepted only if a tooltip exists:
        // "Shang…" needing 120 px of 90 passes with one and is a problem without.
        const bool elided =
            text.endsWith(QChar(0x2026)) && !e[QStringLiteral("tooltip")].toString().isEmpty();
        if (!e[QStringLiteral("fits")].toBool() && !elided)
            problems << QStringLiteral("%1: \"%2\" needs %3 px of %4")
                            .arg(where, text)
                            .arg(e[QStringLiteral("needed")].toInt())
                            .arg(e[QStringLiteral("available")].toInt());
        const bool named = !e[QStringLiteral("accessibleName")].toString().isEmpty();
        // Qt's own parts of a field (its clear button) and empty labels are not controls.
        const bool control =
            e[QStringLiteral("interactive")].toBool() &&
            !e[QStringLiteral("class")].toString().startsWith("QLineEditIcon") &&
            !(e[QStringLiteral("class")].toString() == QLatin1String("QLabel") && text.isEmpty());
        if (control && !named)
            problems << where + QStringLiteral(": no accessible name");
        if (english && !fromTheService(text))
            problems << QStringLiteral("%1: Chinese in English: \"%2\"").arg(where, text);
    }
    // Widgets of the same class and object name on one screen can give identical lines; each is
    // printed and counted once.
    problems.removeDuplicates();
    for (const QString &p : problems)
        qWarning().noquote() << p;
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 problems").arg(problems.size())));
}

QTEST_GUILESS_MAIN(ScreenTourTest)
#include "tst_ScreenTour.moc"
