// The package catalogue, the buy section of the main menu: the service's time packages as three
// tabs (month, season, year), the selected one's details, and the hand-over to the checkout.
#pragma once

#include "Network/Package.h"
#include <QWidget>

#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class ServiceRetryBanner;

class PackageCatalogPage : public QWidget
{
    Q_OBJECT
public:
    explicit PackageCatalogPage(QWidget *parent = nullptr);

    QPushButton *monthTab = nullptr;
    QPushButton *seasonTab = nullptr;
    QPushButton *yearTab = nullptr;
    QLabel *planTitleLabel = nullptr;
    QLabel *planDescLabel = nullptr;
    QLabel *priceBigLabel = nullptr;
    QLabel *priceDescLabel = nullptr;
    QPushButton *previousPackageButton = nullptr;
    QPushButton *nextPackageButton = nullptr;
    // The packages of the last successful answer, in answer order.
    std::optional<QList<Package>> packages;
    QPushButton *buyNowButton = nullptr;
    // Says that the packages could not be loaded and retries until the service answers.
    ServiceRetryBanner *serviceBanner = nullptr;
    // The selected tab: 1 month, 2 season, 3 year.
    int selectedTab = 1;

    // Asks the service for the packages; a refusal or failure keeps what is shown.
    void fetchPackages();
    // Redraws the tabs and the selected package, and hands that package to the checkout.
    void refreshView();
    void showPackageType();
    void monthPackage();
    void seasonPackage();
    void yearPackage();
    void previousPackage();
    void nextPackage();
    void showMonthPackageDetail();
    void showSeasonPackageDetail();
    void showYearPackageDetail();
    // Opens the checkout pane.
    void openCheckout();

    // The description a package shows: its desc up to the first "|".
    static QString descriptionOf(const QString &desc);
    // The packages a list offers: the first three, or none when it has fewer.
    static constexpr int ShownPackages = 3;

protected:
    // Each showing asks the service for the packages.
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QList<QPushButton *> tabs() const;
    bool hasPackages() const;
    void selectTab(int type);
    void showPackageDetail(int type);
};
