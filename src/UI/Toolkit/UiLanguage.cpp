/*
 * Picks the language of the screens and loads the English translator when it is needed.
 * effective() takes the stored choice and turns to the locale variables only when that is System;
 * install() acts on the result and records it in gRunning. It has to run before the first screen
 * is built, since texts already looked up do not change by themselves. A later store() alters
 * effective() but not running().
 */
#include "UI/Toolkit/UiLanguage.h"

#include "Storage/Settings.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {
// The language this process built its screens in; set once, by install().
UiLanguage::Choice gRunning = UiLanguage::Choice::Chinese;

// Any other text counts as System, so an unrecognised setting falls back to the desktop's
// language.
UiLanguage::Choice fromCode(const QString &code)
{
    if (code == QLatin1String("zh"))
        return UiLanguage::Choice::Chinese;
    if (code == QLatin1String("en"))
        return UiLanguage::Choice::English;
    return UiLanguage::Choice::System;
}
} // namespace

QStringList UiLanguage::standardVariables()
{
    QStringList values;
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        values << qEnvironmentVariable(name);
    return values;
}

UiLanguage::Choice UiLanguage::fromEnvironment(const QStringList &variables)
{
    // The first non-empty variable decides alone: with LANGUAGE unset, LC_ALL=C and
    // LANG=en_US.UTF-8 the answer is Chinese.
    for (const QString &value : variables) {
        // LANGUAGE is a list ("en_GB:zh_CN"); its first entry is what the user wants most.
        const QString first = value.section(QLatin1Char(':'), 0, 0).trimmed();
        if (first.isEmpty())
            continue;
        // The dot admits names such as C.UTF-8 without catching every value that begins with C.
        if (first == QLatin1String("C") || first.startsWith(QLatin1String("C.")) ||
            first == QLatin1String("POSIX"))
            return Choice::Chinese;
        return first.startsWith(QLatin1String("zh")) ? Choice::Chinese : Choice::English;
    }
    return Choice::Chinese;
}

UiLanguage::Choice UiLanguage::stored()
{
    return fromCode(Settings::text(Settings::Language));
}

bool UiLanguage::store(Choice choice)
{
    // System is kept as the absence of the setting, so its code is not written.
    if (choice == Choice::System)
        return Settings::remove(Settings::Language);
    return Settings::setValue(Settings::Language, code(choice));
}

UiLanguage::Choice UiLanguage::effective()
{
    const Choice choice = stored();
    return choice == Choice::System ? fromEnvironment() : choice;
}

void UiLanguage::install()
{
    static bool installed = false;
    if (installed || effective() != Choice::English)
        return;
    // Set before loading, so a failed load is not tried again; a call that found Chinese leaves it
    // unset.
    installed = true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral(":/i18n/orvaneip_en.qm"))) {
        QCoreApplication::installTranslator(translator);
        gRunning = Choice::English;
    } else {
        // gRunning stays Chinese here, which matches the untranslated texts on the screens.
        qWarning("the English translation is missing from this build");
    }
}

UiLanguage::Choice UiLanguage::running()
{
    return gRunning;
}

QString UiLanguage::code(Choice choice)
{
    switch (choice) {
    case Choice::Chinese:
        return QStringLiteral("zh");
    case Choice::English:
        return QStringLiteral("en");
    case Choice::System:
        break;
    }
    return QStringLiteral("system");
}
