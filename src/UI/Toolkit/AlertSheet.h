// The application's alert: a sheet over the window of a screen, with "确定" to dismiss it.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>

class QWidget;

class AlertSheet
{
    Q_DECLARE_TR_FUNCTIONS(AlertSheet)
public:
    // Title "OrvaneIP", the message, one button "确定"; nothing when over has no shown window.
    static void show(const QString &message, QWidget *over);
    // The same with the avatar icon and the given title; onDismissed runs once dismissed.
    static void show(const QString &title, const QString &message, QWidget *over,
                     std::function<void()> onDismissed);

private:
    static void present(const QString &title, const QString &message, const QString &iconName,
                        QWidget *over, std::function<void()> onDismissed);
};
