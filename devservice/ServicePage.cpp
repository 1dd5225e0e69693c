/*
 * Wraps a page body in the HTML frame and style the service's pages share.
 */
#include "devservice/ServicePage.h"

QString ServicePage::escape(const QString &text)
{
    return text.toHtmlEscaped();
}

QString ServicePage::html(const QString &title, const QString &body)
{
    // The title is escaped here and fills both places marked %1, but body goes in as it is, so
    // callers must pass outside text through escape() first. Both values go to one arg() call,
    // because chained calls would also replace a "%2" that occurs inside the title.
    return QStringLiteral(
               "<!doctype html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%1</title><style>"
               "body{font-family:sans-serif;background:#f4f6fa;color:#222;margin:0}"
               "header{background:#3b8cef;color:#fff;padding:14px 24px;font-size:20px}"
               "main{max-width:640px;margin:24px "
               "auto;background:#fff;padding:24px;border-radius:8px}"
               "button{background:#3b8cef;color:#fff;border:0;padding:10px "
               "28px;border-radius:4px;font-size:16px}"
               "input{padding:6px;margin:4px 0}"
               "td{padding:4px 12px 4px 0}"
               ".note{color:#888;font-size:13px}"
               "</style></head><body><header>OrvaneIP · %1</header><main>%2</main></body></html>\n")
        .arg(escape(title), body);
}
