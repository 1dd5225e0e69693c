// The line picker, pane 0 of the main window's pane stack: hosts the line browser, remembers
// the line last clicked there, shows the tunnel's state, and signals the chosen and the
// confirmed line (its owner hands them to the connection).
#pragma once

#include "Network/ServiceLine.h"

#include <QWidget>

#include <optional>

class ContentFrame;
class LineBrowser;
class QLabel;
class QPushButton;

class LinePickerPane : public QWidget
{
    Q_OBJECT
public:
    explicit LinePickerPane(QWidget *parent = nullptr);

    LineBrowser *browser() const { return m_browser; }
    ContentFrame *contentFrame = nullptr;
    QPushButton *areaTab = nullptr;
    QPushButton *confirmButton = nullptr;
    QLabel *stateLabel = nullptr;
    std::optional<ServiceLine> chosenLine;

    // The line clicked once in the browser: remembered, and signalled as chosen.
    void storeChosenLine(const ServiceLine &line);
    // The confirm button: the chosen line is signalled as confirmed.
    void confirmChosenLine();
    void showTunnelState();
    void closePane();

    // The state text of a tunnel status; nothing for reasserting, which keeps the text.
    static std::optional<QString> stateText(int status);

Q_SIGNALS:
    // A line was chosen (clicked once), or confirmed (clicked again, or by the button): the
    // connection is to remember it, or to connect to it.
    void lineChosen(const ServiceLine &line);
    void lineConfirmed(const ServiceLine &line);

private:
    void build();
    void buildView();

    LineBrowser *m_browser = nullptr;
};
