/*
 * Two check boxes write the settings that LeakProtection keeps, and the first one's tooltip
 * reports the current state. Toggles, the engagedChanged signal and the asynchronous answers all
 * end in showNote, which works the text out afresh, so their order of arrival does not matter.
 */
#include "UI/Connection/LeakProtectionSetting.h"

#include "Firewall/LeakProtection.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>

LeakProtectionSetting::LeakProtectionSetting(LeakProtection *protection, QWidget *parent)
    : QWidget(parent), m_protection(protection)
{
    setObjectName(QStringLiteral("leakProtectionSetting"));
    // Room is short in the pane: one row, and what it means on the pointer.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    protectionToggle = new QCheckBox(tr("防泄漏保护"), this);
    protectionToggle->setObjectName(QStringLiteral("leakProtectionToggle"));
    protectionToggle->setChecked(LeakProtection::mode() == LeakProtection::Mode::On);
    lanToggle = new QCheckBox(tr("允许访问局域网"), this);
    lanToggle->setObjectName(QStringLiteral("leakProtectionLanToggle"));
    lanToggle->setChecked(LeakProtection::allowLan());
    // Set by hand because toggled is not connected yet; later protectionToggled keeps the two
    // boxes in step.
    lanToggle->setEnabled(protectionToggle->isChecked());
    lanToggle->setToolTip(tr("打印机、共享和路由器在保护期间仍可访问"));
    layout->addWidget(protectionToggle);
    layout->addWidget(lanToggle);
    layout->addStretch();
    showNote();

    // Connected only after the boxes hold their stored values; otherwise loading them would run
    // the handlers, which write settings and can call release.
    connect(protectionToggle, &QCheckBox::toggled, this, &LeakProtectionSetting::protectionToggled);
    connect(lanToggle, &QCheckBox::toggled, this, &LeakProtectionSetting::lanToggled);
    connect(m_protection, &LeakProtection::engagedChanged, this, &LeakProtectionSetting::showNote);
    // The connection's protection outlives this row: its answers come back guarded.
    m_protection->refresh([self = QPointer<LeakProtectionSetting>(this)] {
        if (self)
            self->showNote();
    });
}

void LeakProtectionSetting::protectionToggled(bool on)
{
    // The mode is stored first because showNote reads it back from LeakProtection, not from the
    // check box.
    LeakProtection::setMode(on ? LeakProtection::Mode::On : LeakProtection::Mode::Off);
    lanToggle->setEnabled(on);
    // Off means off now: a firewall holding after a drop lets traffic out at once.
    if (!on)
        m_protection->release(
            [self = QPointer<LeakProtectionSetting>(this)](const LeakProtection::Result &) {
                if (self)
                    self->showNote();
            });
    // Does not wait for the release; if the protection is still engaged here, the callback above
    // corrects the text later.
    showNote();
}

void LeakProtectionSetting::lanToggled(bool allow)
{
    LeakProtection::setAllowLan(allow);
    showNote();
}

void LeakProtectionSetting::showNote()
{
    QString text;
    // The engaged state outranks the mode: just after switching off, the mode is already Off, yet
    // the text still reports active protection until engaged() turns false.
    if (m_protection->engaged())
        text = tr("防泄漏保护正在生效：隧道之外没有流量能离开本机。");
    else if (LeakProtection::mode() == LeakProtection::Mode::On)
        text = tr("下次连接起生效，断开连接时解除。");
    else
        text = tr("已关闭：隧道断开或换IP的间隙中，流量会以真实IP发出。");
    protectionToggle->setToolTip(text);
}
