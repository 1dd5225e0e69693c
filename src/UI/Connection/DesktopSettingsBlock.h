// The desktop part of the connection settings: the tray, the start with the desktop session,
// connecting on start, reconnecting and the notifications. Each switch applies at once.
#pragma once

#include "Storage/Settings.h"

#include <QWidget>

class QCheckBox;

class DesktopSettingsBlock : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopSettingsBlock(QWidget *parent = nullptr);

    // "随桌面会话启动": the autostart entry is what the switch shows and writes.
    QCheckBox *autostartToggle() const { return m_autostart; }
    QCheckBox *toggleOf(Settings::Key setting) const;

    // The options the autostart entry starts the client with (beside --minimized): the
    // settings file and data directory of this run, when they were given.
    static void setStartArguments(const QStringList &arguments);

private:
    QCheckBox *addToggle(QLayout *layout, const QString &text, Settings::Key setting);
    void autostartToggled(bool on);

    QCheckBox *m_autostart = nullptr;
    QList<QPair<Settings::Key, QCheckBox *>> m_toggles;
};
