/*
 * Ties check boxes to two kinds of store: on/off values in Settings, through addToggle, and the
 * desktop's autostart entry, through autostartToggled. A click writes at once, and a failed write
 * resets the box and posts a message. Otherwise the boxes read their store only while the block is
 * built. The start arguments are shared by the whole process and read when the entry is written,
 * so they have to be set before the user switches autostart on.
 */
#include "UI/Connection/DesktopSettingsBlock.h"

#include "Platform/AutostartEntry.h"
#include "Platform/QSNotification.h"
#include "Storage/Settings.h"
#include "UI/Shell/NotificationNames.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A function-local static is built on first use, so the list exists however early
// setStartArguments is called.
QStringList &startArguments()
{
    static QStringList arguments;
    return arguments;
}
} // namespace

void DesktopSettingsBlock::setStartArguments(const QStringList &arguments)
{
    startArguments() = arguments;
}

DesktopSettingsBlock::DesktopSettingsBlock(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopSettingsCard"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setSpacing(6);
    addToggle(layout, tr("关闭窗口时收起到托盘"), Settings::CloseToTray);
    addToggle(layout, tr("启动时收起到托盘"), Settings::StartMinimized);
    m_autostart = new QCheckBox(tr("随桌面会话启动"), this);
    m_autostart->setObjectName(QStringLiteral("autostartToggle"));
    m_autostart->setChecked(AutostartEntry::exists());
    connect(m_autostart, &QCheckBox::clicked, this, &DesktopSettingsBlock::autostartToggled);
    layout->addWidget(m_autostart);
    addToggle(layout, tr("启动后自动连接（需记住密码）"), Settings::ConnectOnStart);
    addToggle(layout, tr("断线后自动重新连接"), Settings::ReconnectAutomatically);

    auto *notices = new QLabel(tr("通知"), this);
    notices->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(notices);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    const QPair<QString, Settings::Key> kinds[] = {
        {tr("连接成功"), Settings::NotifyConnected},
        {tr("IP已更换"), Settings::NotifyAddressChanged},
        {tr("意外断开"), Settings::NotifyDropped},
        {tr("无剩余时间"), Settings::NotifyNoTimeLeft},
    };
    // Two columns filled row by row: i = 0 to 3 land at (0,0), (0,1), (1,0) and (1,1).
    int i = 0;
    for (const auto &kind : kinds) {
        QCheckBox *box = addToggle(nullptr, kind.first, kind.second);
        grid->addWidget(box, i / 2, i % 2);
        ++i;
    }
    layout->addLayout(grid);
}

QCheckBox *DesktopSettingsBlock::addToggle(QLayout *layout, const QString &text,
                                           Settings::Key setting)
{
    auto *box = new QCheckBox(text, this);
    box->setObjectName(Settings::storedName(setting).replace(QLatin1Char('/'), QLatin1Char('_')));
    box->setChecked(Settings::isOn(setting));
    // clicked, unlike toggled, does not fire on setChecked, so putting the box back after a failed
    // write does not write again.
    connect(box, &QCheckBox::clicked, this, [box, setting](bool on) {
        if (!Settings::setValue(setting, on)) {
            box->setChecked(!on);
            QSNotification::post(NotificationNames::ShowHubMsg, tr("设置未能保存"));
        }
    });
    if (layout)
        layout->addWidget(box);
    m_toggles.append({setting, box});
    return box;
}

// The autostart box is not in this list, as it has no Settings key; autostartToggle() gives it. A
// key without a box here gives null.
QCheckBox *DesktopSettingsBlock::toggleOf(Settings::Key setting) const
{
    for (const auto &toggle : m_toggles) {
        if (toggle.first == setting)
            return toggle.second;
    }
    return nullptr;
}

void DesktopSettingsBlock::autostartToggled(bool on)
{
    QString error;
    const bool ok =
        on ? AutostartEntry(QCoreApplication::applicationFilePath(),
                            QStringList{QStringLiteral("--minimized")} + startArguments())
                 .write(&error)
           : AutostartEntry::remove(&error);
    if (!ok) {
        qWarning().noquote() << "autostart entry:" << error;
        // The box is read back from the entry itself rather than inverted, because a failed write
        // or removal need not leave the old state.
        m_autostart->setChecked(AutostartEntry::exists());
        QSNotification::post(NotificationNames::ShowHubMsg,
                             on ? tr("无法设置开机启动") : tr("无法取消开机启动"));
    }
}
