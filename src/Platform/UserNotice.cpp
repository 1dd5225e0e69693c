/*
 * Passes each text to one replaceable presenter, kept in a function-local static that is ready at
 * first use.
 */
#include "Platform/UserNotice.h"

#include <cstdio>

namespace {
UserNotice::Presenter &presenter()
{
    static UserNotice::Presenter p = [](const QString &text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    };
    return p;
}
} // namespace

void UserNotice::show(const QString &text)
{
    // An empty presenter silences notices.
    if (presenter())
        presenter()(text);
}

void UserNotice::setPresenter(Presenter p)
{
    presenter() = std::move(p);
}
