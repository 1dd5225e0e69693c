// The application's alert: a sheet over the window of a screen, with "确定" to dismiss it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

class KRAlert : public QObject
{
    Q_OBJECT
public:
    static KRAlert &share();

    // Title "OrvaneIP", the message, one button "确定"; nothing when vc has no shown window.
    void showAlertWithMsg(const QString &msg, QWidget *vc);
    // The same with the avatar icon and the given title; clickAction runs once dismissed.
    void showAlertWithTitle(const QString &title, const QString &msg, QWidget *vc,
                            std::function<void()> clickAction);

private:
    KRAlert() = default;
    void present(const QString &title, const QString &msg, const QString &iconName, QWidget *vc,
                 std::function<void()> clickAction);
};
