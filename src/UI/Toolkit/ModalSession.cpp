/*
 * Runs windows modally by blocking the caller in a nested event loop. Sessions form a stack:
 * runModalForWindow pushes one and waits, and stopModal ends the newest, handing its code back as
 * the return value.
 */
#include "UI/Toolkit/ModalSession.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {
struct Session
{
    // Borrowed: the loop lives in the stack frame of runModalForWindow.
    QEventLoop *loop;
    QPointer<QWidget> window;
};

std::vector<Session> &sessions()
{
    static std::vector<Session> stack;
    return stack;
}
} // namespace

int ModalSession::runModalForWindow(QWidget *window)
{
    if (!window)
        return -1;
    QEventLoop loop;
    sessions().push_back({&loop, window});
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    const int code = loop.exec(QEventLoop::DialogExec);
    if (window)
        window->hide();
    return code;
}

void ModalSession::stopModal(int code)
{
    auto &stack = sessions();
    if (stack.empty())
        return;
    const Session session = stack.back();
    // Popped before the loop has unwound, so a second stopModal straight after ends the next outer
    // session.
    stack.pop_back();
    session.loop->exit(code);
}

bool ModalSession::isRunning()
{
    return !sessions().empty();
}

QWidget *ModalSession::modalWindow()
{
    return sessions().empty() ? nullptr : sessions().back().window.data();
}
