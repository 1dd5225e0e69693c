/*
 * Turns the signals of a connection into desktop notifications, each kind behind its own setting,
 * and falls back to tray messages where the notification service is not available. bind subscribes
 * to the connection's cycle and reconnect policy; their handlers pass through a few flags that
 * keep one event from being reported repeatedly, and then through send. The flags are cleared when
 * the display becomes connected, or idle outside a reconnect, which makes the next event news
 * again.
 */
#include "UI/Shell/DesktopNotifier.h"

#include "Client/ConnectionManager.h"
#include "Client/ReconnectPolicy.h"
#include "Platform/DesktopNotifications.h"
#include "Storage/Settings.h"
#include "UI/Shell/TrayIcon.h"

#include <QCoreApplication>

namespace {

QString addressLine(const QString &ip, const QString &province, const QString &city)
{
    // The three values go into one arg() call, so a percent sign inside one of them is not taken
    // for a placeholder.
    return QCoreApplication::translate("DesktopNotifier", "当前IP：%1，归属地：%2 %3")
        .arg(ip, province, city);
}
} // namespace

DesktopNotifier::DesktopNotifier(DesktopNotifications *notifications, TrayIcon *tray,
                                 QObject *parent)
    : QObject(parent), m_notifications(notifications), m_tray(tray)
{
    if (notifications)
        connect(notifications, &DesktopNotifications::actionInvoked, this,
                [this](const QString &kind, const QString &key) {
                    if (kind == Dropped && key == ReconnectAction)
                        reconnect();
                });
}

void DesktopNotifier::bind(ConnectionManager *connection)
{
    // Binding the same connection twice would otherwise connect the handlers again and run each of
    // them twice per signal.
    if (m_connection == connection)
        return;
    if (m_connection) {
        // The lambdas below are connected with this object as context, so disconnecting it removes
        // them along with the member slot.
        m_connection->cycle()->disconnect(this);
        m_connection->reconnectPolicy()->disconnect(this);
    }
    m_connection = connection;
    if (!connection)
        return;
    ConnectionCycle *cycle = connection->cycle();
    ReconnectPolicy *policy = connection->reconnectPolicy();
    using Display = ConnectionCycle::Display;
    connect(cycle, &ConnectionCycle::displayChanged, this, [this](Display display) {
        // Reaching Connected re-arms the drop and no-time notices; until then, further drops
        // during failed attempts stay silent.
        if (display == Display::Connected) {
            m_droppedShown = false;
            m_noTimeShown = false;
        } else if (display == Display::Idle && !m_connection->cycle()->isReconnect()) {
            // The connection ended: the next one is news again.
            m_connectedShown = false;
            m_cycleChange = false;
        }
    });
    connect(cycle, &ConnectionCycle::reconnecting, this, [this] { m_cycleChange = true; });
    connect(cycle, &ConnectionCycle::publicAddressChanged, this, &DesktopNotifier::addressFound);
    connect(cycle, &ConnectionCycle::droppedUnexpectedly, this, [this] {
        // With the setting off the flag stays unset, so switching it on lets the next drop be
        // shown.
        if (m_droppedShown || !Settings::isOn(Settings::NotifyDropped))
            return;
        m_droppedShown = true;
        const bool retrying = Settings::isOn(Settings::ReconnectAutomatically);
        send(Dropped, tr("VPN连接已断开"),
             retrying ? tr("连接意外断开，正在自动重新连接") : tr("连接意外断开"));
    });
    // Shared by two signals that can report the same lack of time; the flag lets the first one
    // through and silences the other.
    auto noTime = [this] {
        if (m_noTimeShown || !Settings::isOn(Settings::NotifyNoTimeLeft))
            return;
        m_noTimeShown = true;
        send(NoTimeLeft, tr("账户已无剩余时间"), tr("购买套餐后即可继续连接"));
    };
    connect(cycle, &ConnectionCycle::remainingTimePromptDue, this, noTime);
    connect(policy, &ReconnectPolicy::gaveUp, this, [noTime](ReconnectPolicy::GiveUp reason) {
        if (reason == ReconnectPolicy::GiveUp::NotAllowed)
            noTime();
    });
}

void DesktopNotifier::addressFound(const QString &ip, const QString &province, const QString &city)
{
    const bool cycleChange = m_cycleChange;
    // Used up by this one report, so a later address without a new reconnect is not announced as a
    // change.
    m_cycleChange = false;
    // Connecting at address A sends Connected; a reconnect that brings B sends AddressChanged;
    // another that brings B again sends nothing. A reconnect before any connection was recorded
    // falls through and counts as a first connection.
    if (cycleChange && m_connectedShown) {
        // The same address again is no change to report.
        if (ip == m_lastAddress || !Settings::isOn(Settings::NotifyAddressChanged)) {
            m_lastAddress = ip;
            return;
        }
        m_lastAddress = ip;
        send(AddressChanged, tr("IP已更换"), addressLine(ip, province, city));
        return;
    }
    m_lastAddress = ip;
    if (m_connectedShown)
        return;
    // Recorded even when the setting is off, so that a later address change is still recognised as
    // one.
    m_connectedShown = true;
    if (Settings::isOn(Settings::NotifyConnected))
        send(Connected, tr("已连接"), addressLine(ip, province, city));
}

void DesktopNotifier::send(const QString &kind, const QString &summary, const QString &body)
{
    if (m_notifications && m_notifications->isAvailable()) {
        QList<DesktopNotifications::Action> actions;
        if (kind == Dropped)
            actions.append({ReconnectAction, tr("重新连接")});
        m_notifications->notify(kind, summary, body, actions);
    } else if (m_tray) {
        m_tray->showMessage(summary, body);
    }
    // Emitted whichever way the message went, and also when there was neither a service nor a tray
    // to show it.
    Q_EMIT notified(kind, summary, body);
}

void DesktopNotifier::reconnect()
{
    // The button can be pressed after bind(nullptr) has released the connection; nothing happens
    // then.
    if (m_connection)
        m_connection->reconnectPolicy()->reconnectNow();
}
