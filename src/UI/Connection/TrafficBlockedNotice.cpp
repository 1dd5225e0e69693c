/*
 * Shows a warning with a reconnect and a disconnect button for as long as the connection manager
 * reports blocked traffic. Clicks go straight to the manager, and the notice does not hide itself
 * on a click: it follows trafficBlockedChanged alone, so it stays until the manager reports the
 * change.
 */
#include "UI/Connection/TrafficBlockedNotice.h"

#include "Client/ConnectionManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TrafficBlockedNotice::TrafficBlockedNotice(ConnectionManager *connection, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trafficBlockedNotice"));
    // A QWidget subclass does not paint a style sheet background or border by itself without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#trafficBlockedNotice{background:#3a2a2e;border:1px solid #c9525e;border-radius:8px;}"
        "#trafficBlockedMessage{color:white;font-size:13px;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(8);
    message = new QLabel(tr("防泄漏保护已阻止所有网络流量：隧道已断开，真实IP不会外泄。"
                            "重新连接以继续上网，或断开连接以恢复普通网络。"),
                         this);
    message->setObjectName(QStringLiteral("trafficBlockedMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto *row = new QHBoxLayout;
    reconnectButton = new QPushButton(tr("重新连接"), this);
    reconnectButton->setObjectName(QStringLiteral("trafficBlockedReconnect"));
    reconnectButton->setProperty("role", QStringLiteral("primary"));
    disconnectButton = new QPushButton(tr("断开连接"), this);
    disconnectButton->setObjectName(QStringLiteral("trafficBlockedDisconnect"));
    row->addWidget(reconnectButton);
    row->addWidget(disconnectButton);
    layout->addLayout(row);

    // The signal only reports later changes, so the state at construction is read once here.
    // connection must not be null.
    setVisible(connection->trafficBlocked());
    connect(connection, &ConnectionManager::trafficBlockedChanged, this, &QWidget::setVisible);
    connect(reconnectButton, &QPushButton::clicked, connection,
            &ConnectionManager::connectLastLine);
    connect(disconnectButton, &QPushButton::clicked, connection,
            &ConnectionManager::disconnectTunnel);
}
