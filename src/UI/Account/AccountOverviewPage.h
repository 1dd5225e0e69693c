// The account overview, the personal section of the main menu: the greeting and VIP badge, the
// share and amount of time left, the expiry date, the bound phone and the last order, with the
// buttons to buy time, bind the phone, see the records and open the connection settings.
#pragma once

#include "Network/AccountTime.h"
#include "Network/JsonNumber.h"
#include "Network/UsageSummary.h"
#include <QWidget>

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

class AccountOverviewPage : public QWidget
{
    Q_OBJECT
public:
    explicit AccountOverviewPage(QWidget *parent = nullptr);

    QLabel *nameLabel = nullptr;
    QLabel *vipBadge = nullptr;
    QPushButton *rechargeButton = nullptr;
    QLabel *remainingPercentLabel = nullptr;
    QLabel *remainingTimeLabel = nullptr;
    QLabel *expiryLabel = nullptr;
    QLabel *remainingTimeUnitLabel = nullptr;
    QLabel *boundPhoneLabel = nullptr;
    QLabel *lastOrderLabel = nullptr;
    QPushButton *bindPhoneButton = nullptr;
    QPushButton *ordersButton = nullptr;
    QPushButton *settingsButton = nullptr;
    // The account's time from the last order answer, and the usage summary; kept until the
    // next successful answer replaces them.
    std::optional<AccountTime> accountTime;
    std::optional<UsageSummary> usage;
    // The colour of the notices that something is missing (no package, no phone).
    const QColor warningColor = QColor(228, 126, 95);

    // Asks for the usage summary; done (when given) runs after the answer, whatever it was.
    void fetchUsage(std::function<void()> done = {});
    // Asks for the last order and then fills the labels.
    void fetchLastOrder();
    // Fills the labels from the two answers and the stored account data; tells the main menu
    // whether the super-VIP period is still running.
    void refreshView();
    void recharge();
    void showOrders();
    void showSettings();
    void showPanes();
    // Opens the phone-binding form in a modal prompt over the main window.
    void openPhoneBinding();

    // What the labels show, so the screen and its checks agree on every text.
    static QString greetingText(const QString &name);
    static QString percentText(const std::optional<UsageSummary> &detail);
    static QString remainingTimeText(const std::optional<JsonNumber> &lastTime);
    static QString remainingTimeUnitText(const std::optional<QString> &unit);
    // "1" while the super-VIP period ends after now, "0" once it has; nothing without a period.
    static std::optional<QString> superFlag(const std::optional<JsonNumber> &sVipTime,
                                            qint64 nowSecs);

    // Shown in place of a value the service did not send.
    static QString missingValueText() { return QStringLiteral("—"); }

Q_SIGNALS:
    // The labels were filled anew (after the last order's answer or a phone binding).
    void refreshed();

protected:
    // Each showing fills the name and badge, then asks for the usage and the last order.
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void buildViews();
    QWidget *buildSummaryCard();
    QGridLayout *buildFigures(QWidget *summary);
    QWidget *buildAccountCard();
    QHBoxLayout *buildActions();
    // A new session belongs to another login: what the last one's answers said is dropped.
    void forgetAccount();
    static void setTextColor(QLabel *label, const QColor &color);

    QProgressBar *m_usageBar = nullptr; // the remaining share drawn as a bar
    // Counts the logins seen; an answer asked for under an earlier one is dropped.
    quint64 m_sessionGeneration = 0;
};
