// The leak-protection rows of the connection settings: on (everything but the tunnel blocked
// from the next connect until the user disconnects) or off, and whether the local network
// stays reachable. Kept at once; switching off takes a firewall that holds now away.
#pragma once

#include <QWidget>

class LeakProtection;
class QCheckBox;

class LeakProtectionSetting : public QWidget
{
    Q_OBJECT
public:
    // protection: the connection's leak protection, which the switch releases when off.
    LeakProtectionSetting(LeakProtection *protection, QWidget *parent = nullptr);

    QCheckBox *protectionToggle = nullptr;
    QCheckBox *lanToggle = nullptr;

private:
    void protectionToggled(bool on);
    void lanToggled(bool allow);
    // What the switch means now, on its tooltip.
    void showNote();

    LeakProtection *m_protection;
};
