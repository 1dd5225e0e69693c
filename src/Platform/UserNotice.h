// Short messages for the user from code that has no window of its own (the service's standard
// notice): the application shows them as a toast on the key window, the CLI on stderr.
#pragma once

#include <QString>

#include <functional>

class UserNotice
{
public:
    using Presenter = std::function<void(const QString &text)>;

    static void show(const QString &text);
    // Replaces the presenter; the default writes the text to stderr.
    static void setPresenter(Presenter presenter);
};
