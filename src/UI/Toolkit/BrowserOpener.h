// Opens web pages in the user's default browser; the console line never shows a token.
#pragma once

#include <QString>

class BrowserOpener
{
public:
    // Opens text unchanged as a URL; false when it is not an http or https address with a
    // host, or nothing opened it.
    static bool openUrl(const QString &text);
    // text with the value of every token= parameter cut out, fit for a console line.
    static QString redacted(const QString &text);
};
