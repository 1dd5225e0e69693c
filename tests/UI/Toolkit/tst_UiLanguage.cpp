// The screens' language: what the desktop's locale asks for, and the user's choice over it.
#include "Platform/DataDirectory.h"
#include "UI/Toolkit/UiLanguage.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks the choice read from given variables, then the stored choice over the real environment.
// The first slot moves the data directory to a temporary one, so the user's own setting is neither
// read nor changed.
class UiLanguageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void followsTheLocale_data();
    void followsTheLocale();
    void theUsersChoiceWins();

private:
    QTemporaryDir m_data;
};

using Choice = UiLanguage::Choice;
// Lets the enum travel through a QVariant, which the test table's column and QFETCH need.
Q_DECLARE_METATYPE(UiLanguage::Choice)

void UiLanguageTest::initTestCase()
{
    QVERIFY(m_data.isValid());
    DataDirectory::setPath(m_data.path());
}

void UiLanguageTest::followsTheLocale_data()
{
    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<Choice>("expected");
    // Chinese is the default; the C and POSIX locales below count as no wish at all.
    QTest::newRow("nothing set") << QStringList{{}, {}, {}, {}} << Choice::Chinese;
    QTest::newRow("C locale") << QStringList{{}, {}, {}, "C.UTF-8"} << Choice::Chinese;
    QTest::newRow("POSIX") << QStringList{{}, "POSIX", {}, {}} << Choice::Chinese;
    QTest::newRow("Chinese LANG") << QStringList{{}, {}, {}, "zh_CN.UTF-8"} << Choice::Chinese;
    QTest::newRow("English LANG") << QStringList{{}, {}, {}, "en_GB.UTF-8"} << Choice::English;
    QTest::newRow("German gets English")
        << QStringList{{}, {}, {}, "de_DE.UTF-8"} << Choice::English;
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{{}, {}, "en_US.UTF-8", "zh_CN.UTF-8"} << Choice::English;
    QTest::newRow("LC_ALL over LC_MESSAGES")
        << QStringList{{}, "zh_TW.UTF-8", "en_US.UTF-8", {}} << Choice::Chinese;
    // en_GB wins over both the zh_CN after it and the Chinese LC_ALL.
    QTest::newRow("LANGUAGE first, its first entry")
        << QStringList{"en_GB:zh_CN", "zh_CN.UTF-8", {}, {}} << Choice::English;
    QTest::newRow("LANGUAGE Chinese")
        << QStringList{"zh_CN:en", {}, {}, "en_US.UTF-8"} << Choice::Chinese;
}

void UiLanguageTest::followsTheLocale()
{
    QFETCH(QStringList, variables);
    QFETCH(Choice, expected);
    QCOMPARE(UiLanguage::fromEnvironment(variables), expected);
}

void UiLanguageTest::theUsersChoiceWins()
{
    // LANGUAGE comes before the other variables, so the machine's own locale cannot change the
    // result.
    qputenv("LANGUAGE", "zh_CN");
    // Nothing has been stored in the fresh directory yet, which reads as System.
    QCOMPARE(UiLanguage::stored(), Choice::System);
    QCOMPARE(UiLanguage::effective(), Choice::Chinese);
    QVERIFY(UiLanguage::store(Choice::English));
    QCOMPARE(UiLanguage::stored(), Choice::English);
    QCOMPARE(UiLanguage::effective(), Choice::English);
    // Storing System hands the decision back to the environment, so the earlier English no longer
    // counts.
    QVERIFY(UiLanguage::store(Choice::System));
    QCOMPARE(UiLanguage::stored(), Choice::System);
    QCOMPARE(UiLanguage::effective(), Choice::Chinese);
}

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(UiLanguageTest)
#include "tst_UiLanguage.moc"
