// The language of the screens: Chinese (the texts as written) or English (a translation),
// following the desktop's locale unless the user chose one in the connection settings. A
// choice takes effect at the next start, when every screen is built in it.
#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

class UiLanguage
{
public:
    enum class Choice { System, Chinese, English };

    // The language the desktop asks for, from LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that
    // order: Chinese for zh*, and for the C locale or nothing set, since the screens are
    // written in Chinese; English for every other language.
    static Choice fromEnvironment(const QStringList &variables = standardVariables());
    static QStringList standardVariables();

    // The user's choice, kept in the user defaults; System when none was made.
    static Choice stored();
    static bool store(Choice choice);

    // What the screens are shown in: the stored choice, or the desktop's language.
    static Choice effective();

    // Loads the translation of the effective language into the application, once; the
    // translator lives as long as the application. Chinese needs none.
    static void install();

    // What the screens of this run are shown in (Chinese until install() chose English).
    static Choice running();

    // "zh" or "en", for file names and logs.
    static QString code(Choice choice);
};
