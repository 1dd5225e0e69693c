// The line picker panel, right pane 0 of the main window: hosts the line browser, remembers
// the line last clicked there, shows the tunnel's state and confirms the chosen line.
#pragma once

#include "Network/ServiceLine.h"
#include "UI/Toolkit/ViewController.h"

#include <QList>
#include <QPointer>

#include <optional>

class ContentFrame;
class QLabel;
class QPushButton;

class KRChangeIPRightViewController : public ViewController
{
    Q_OBJECT
public:
    explicit KRChangeIPRightViewController(QWidget *parent = nullptr);

    ContentFrame *customView = nullptr;
    // Entry 0 the line browser.
    QList<QPointer<ViewController>> viewControllers;
    QPushButton *choseArea = nullptr;
    QPushButton *confirmButton = nullptr;
    QLabel *stateLabel = nullptr;
    std::optional<ServiceLine> chosenIP;

    void displayViewController(ViewController *vc);
    // Stores the line of a "ChoseIPNoti"; a post without a line record is ignored.
    void receiveChosenIP(const QVariant &info);
    void confirmChosenIP();
    void vpnStatusDidChanged();
    void hideRightViewController();

    // The state text of a tunnel status; nothing for reasserting, which keeps the text.
    static std::optional<QString> stateText(int status);

protected:
    void viewDidLoad() override;

private:
    void buildView();
};
