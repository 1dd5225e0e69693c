// The notice on the connection pane while leak protection holds without a tunnel (after a
// drop, a failed reconnect, or a crash of an earlier run): nothing gets out, and the user may
// connect again or disconnect, which lets traffic out.
#pragma once

#include <QWidget>

class ConnectionManager;
class QLabel;
class QPushButton;

class TrafficBlockedNotice : public QWidget
{
    Q_OBJECT
public:
    TrafficBlockedNotice(ConnectionManager *connection, QWidget *parent = nullptr);

    QLabel *message = nullptr;
    QPushButton *reconnectButton = nullptr;
    QPushButton *disconnectButton = nullptr;
};
