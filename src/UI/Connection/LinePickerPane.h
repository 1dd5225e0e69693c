// The line picker, pane 0 of the main window's pane stack: hosts the line browser, remembers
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

class LinePickerPane : public ViewController
{
    Q_OBJECT
public:
    explicit LinePickerPane(QWidget *parent = nullptr);

    ContentFrame *contentFrame = nullptr;
    // Entry 0 the line browser.
    QList<QPointer<QWidget>> viewControllers;
    QPushButton *areaTab = nullptr;
    QPushButton *confirmButton = nullptr;
    QLabel *stateLabel = nullptr;
    std::optional<ServiceLine> chosenLine;

    void displayViewController(QWidget *vc);
    // Stores the line of a "ChoseIPNoti"; a post without a line record is ignored.
    void storeChosenLine(const QVariant &info);
    void confirmChosenLine();
    void showTunnelState();
    void closePane();

    // The state text of a tunnel status; nothing for reasserting, which keeps the text.
    static std::optional<QString> stateText(int status);

protected:
    void viewDidLoad() override;

private:
    void buildView();
};
