// The checkout, the right pane of the buy section: the package the catalogue announced, the
// account to credit, a coupon, Alipay or WeChat Pay, the amount, and paying for the order.
#pragma once

#include "Client/PurchaseClient.h"
#include "Network/Package.h"
#include <QWidget>

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class CheckoutPage : public QWidget
{
    Q_OBJECT
public:
    explicit CheckoutPage(QWidget *parent = nullptr);

    QPushButton *orderConfirmButton = nullptr;
    QLabel *backgroundImage = nullptr;
    QLabel *packageNameLabel = nullptr;
    QLabel *moneyLabel = nullptr;
    QLabel *originLabel = nullptr;
    QLabel *accountLabel = nullptr;
    QWidget *couponPanel = nullptr;
    QPushButton *useCouponButton = nullptr;
    QPushButton *couponConfirmButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QLineEdit *couponTextField = nullptr;
    QPushButton *aliHint = nullptr;
    QLabel *wechatTipLabel = nullptr;
    QPushButton *wechatButton = nullptr;
    QPushButton *aliButton = nullptr;
    QPushButton *buyNowButton = nullptr;
    QLabel *payBillLabel = nullptr;
    // The Alipay page's address and its copy button, shown when no browser could open it.
    QLineEdit *payAddressField = nullptr;
    QPushButton *copyAddressButton = nullptr;
    // "Ali" or "WeChat".
    QString payType = QStringLiteral("Ali");
    // The package being bought, as the catalogue last announced it.
    std::optional<Package> package;

    // Takes the package of a "PackageInfoNoti" ("info"); anything else is ignored.
    void takePackage(const QVariant &info);
    void useCoupon();
    void cancelCoupon();
    void confirmCoupon();
    void chooseAlipay();
    void chooseWeChatPay();
    // Asks the service for the price of package pakId with the coupon field's code.
    void fetchPrice(const QString &pakId);
    // Buys the package with the chosen method: the price, the order, then the payment.
    void payForOrder();
    void closePane();

    // The provisional amount of a package's show_price: one yuan less with Alipay ("¥29");
    // empty when not a number.
    static QString provisionalAmount(const QString &showPrice, const QString &payType);
    // The amount of a service price: "¥" and the whole yuan, one less with Alipay.
    static QString serviceAmount(qint64 sumPrice, const QString &payType);
    // The background picture of a package: "月bg" for sort 1 and 2, else "年bg".
    static QString backgroundOf(const Package &package);
    static QString accountName();

    // True while a purchase is on its way; the pay button waits for it.
    bool isPaying() const { return m_paying; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildPayAddressView();
    std::optional<QString> packageId() const;
    void choosePayType(const QString &type);
    // Opens the Alipay cashier page (or shows its address), or the WeChat Pay code.
    void pay(const PurchaseClient::Payment &payment);
    static PurchaseClient::PayMethod methodOf(const QString &payType);
    void setPaying(bool paying);

    // Numbers the price queries; only the answer to the latest one is shown.
    quint64 m_priceQuery = 0;
    bool m_paying = false;
    QWidget *m_payAddressView = nullptr;
};
