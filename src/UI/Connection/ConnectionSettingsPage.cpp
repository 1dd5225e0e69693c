/*
 * Moves two cycle values between the stored settings, the widgets and the connection. The
 * constructor builds the widgets once; each showing by the program reloads the tick and the
 * seconds from Settings, so unsaved edits do not outlive a hide. Saving, by button or by Return,
 * runs the typed text through cycleLengthOf and hands both values to the connection only when the
 * length is valid. The other blocks on the pane take no part in save().
 */
#include "UI/Connection/ConnectionSettingsPage.h"

#include "Client/ConnectionManager.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Storage/Settings.h"
#include "UI/Connection/DesktopSettingsBlock.h"
#include "UI/Connection/LanguageSetting.h"
#include "UI/Connection/LeakProtectionSetting.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/PaneHeader.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

ConnectionSettingsPage::ConnectionSettingsPage(ConnectionManager *connection, QWidget *parent)
    : QWidget(parent), m_connection(connection)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("ConnectionSettingsPage"));
    build();
}

// The digit test comes first because toInt alone would also take "+20" or " 20". Empty text passes
// that test, as all_of holds for an empty range, and is then turned away because toInt leaves ok
// false; so is a number too large for int. "0030" gives 30, while "9" and "10001" give none.
std::optional<int> ConnectionSettingsPage::cycleLengthOf(const QString &text)
{
    // Digits only: no sign, space or other way of writing a number.
    const bool digits = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const int seconds = text.toInt(&ok, 10);
    if (!ok || seconds < MinimumCycle || seconds > MaximumCycle)
        return std::nullopt;
    return seconds;
}

void ConnectionSettingsPage::build()
{
    setStyleSheet(QStringLiteral(
        "#ConnectionSettingsPage{background:#1d2230;}"
        "#titleButton{background:transparent;border:none;font-size:16px;font-weight:bold;"
        "text-align:left;padding:0;}"
        "#closeButton{background:transparent;border:none;padding:0;font-size:18px;color:#797e87;}"
        "#closeButton:hover{color:white;}"
        "#settingCard,#desktopSettingsCard{background:#252b3b;border-radius:8px;}"
        "#timeTextField{font-size:14px;padding:0 8px;}"
        "QCheckBox{color:white;font-size:14px;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 40, 24, 20);
    layout->setSpacing(16);

    titleButton = new QPushButton(tr("连接设置"), this);
    titleButton->setObjectName(QStringLiteral("titleButton"));
    titleButton->setFlat(true);
    auto *closeButton = PaneHeader::add(layout, titleButton, QStringLiteral("closeButton"));

    // buildCycleCard creates autoToggle and timeTextField, so it must run before the returnPressed
    // connection below, which would otherwise get a null sender.
    layout->addWidget(buildCycleCard());
    layout->addWidget(new DesktopSettingsBlock(this));
    layout->addStretch();

    saveButton = new QPushButton(tr("保存"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setProperty("role", QStringLiteral("primary"));
    saveButton->setFixedHeight(40);
    layout->addWidget(saveButton);

    ControlStyle::setTitleTextColor(titleButton, Qt::white);
    ControlStyle::setTitleTextColor(saveButton, Qt::white);

    connect(saveButton, &QPushButton::clicked, this, &ConnectionSettingsPage::save);
    connect(timeTextField, &QLineEdit::returnPressed, this, &ConnectionSettingsPage::save);
    connect(closeButton, &QPushButton::clicked, this, &ConnectionSettingsPage::closePane);
}

// The cycle: on or off, its length, and the screens' language.
QWidget *ConnectionSettingsPage::buildCycleCard()
{
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("settingCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 18, 18, 18);
    cardLayout->setSpacing(12);
    autoToggle = new QCheckBox(tr("自动换IP（按周期断开并重新连接）"), card);
    autoToggle->setObjectName(QStringLiteral("autoToggle"));
    cardLayout->addWidget(autoToggle);
    auto *timeRow = new QHBoxLayout;
    auto *timeLabel = new QLabel(tr("换IP周期"), card);
    timeLabel->setStyleSheet(QStringLiteral("color:white;font-size:14px;"));
    timeTextField = new QLineEdit(card);
    timeTextField->setObjectName(QStringLiteral("timeTextField"));
    timeTextField->setFixedHeight(32);
    // The range is written out here, in the hint below and in the message of save(); change them
    // together with MinimumCycle and MaximumCycle.
    timeTextField->setPlaceholderText(QStringLiteral("10-10000"));
    auto *unit = new QLabel(tr("秒"), card);
    unit->setStyleSheet(QStringLiteral("color:white;font-size:14px;"));
    timeRow->addWidget(timeLabel);
    timeRow->addWidget(timeTextField, 1);
    timeRow->addWidget(unit);
    cardLayout->addLayout(timeRow);
    auto *hint = new QLabel(tr("周期为10到10000秒，保存后重新连接时生效"), card);
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setWordWrap(true);
    cardLayout->addWidget(hint);
    // The connection is dereferenced while the page is being built, so the constructor needs a
    // non-null one.
    cardLayout->addWidget(new LeakProtectionSetting(m_connection->leakProtection(), card));
    cardLayout->addWidget(new LanguageSetting(card));
    return card;
}

void ConnectionSettingsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; reloading then would overwrite what the user is typing.
    if (event->spontaneous())
        return;
    autoToggle->setChecked(Settings::isOn(Settings::AutoConnect));
    const int stored = Settings::number(Settings::CycleSeconds);
    // A stored length below the minimum, such as 0, is shown as 10, which save() accepts.
    timeTextField->setText(QString::number(stored < MinimumCycle ? MinimumCycle : stored));
}

// Both values are handed on together or not at all: on an invalid length the early return leaves
// the tick unapplied too, and the text stays in the field to be corrected.
void ConnectionSettingsPage::save()
{
    timeTextField->clearFocus();
    const std::optional<int> seconds = cycleLengthOf(timeTextField->text());
    if (!seconds) {
        QSNotification::post(NotificationNames::ShowHubMsg, tr("请输入10-10000之间的数字"));
        return;
    }
    m_connection->applyCycleSettings(autoToggle->isChecked(), *seconds);
    QSNotification::post(NotificationNames::ShowHubMsg, tr("保存成功"));
}

// Only posts the request; the pane does not hide itself, so an observer of HideRightMainView has
// to.
void ConnectionSettingsPage::closePane()
{
    NotificationCenter::defaultCenter().post(NotificationNames::HideRightMainView, {});
}
