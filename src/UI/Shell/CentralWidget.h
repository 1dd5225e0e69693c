// The main window's central widget: the main menu and beside it the pane stack, shown or
// hidden by resizing the window; shows the main window's notices and prompts.
#pragma once

#include <QWidget>

class ContentFrame;

class CentralWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CentralWidget(QWidget *parent = nullptr);

    ContentFrame *menuFrame = nullptr;
    ContentFrame *paneFrame = nullptr;

    // The panes beside the menu: 951 x 593 shown, 347 x 593 hidden, 711 x 593 with the settings.
    void showPanes();
    void hidePanes();
    void togglePanes();
    void showPanesForSettings();
    // A toast of text over this view.
    void showToast(const QString &text);
    // The bind-phone offer, in a modal prompt.
    void offerPhoneBinding();
    // The remaining-time prompt when the account has no time left.
    void promptWhenNoTimeLeft();
    // The log-out confirmation (LogoutDialog) in a modal prompt; the main window's
    // close control asks this.
    void confirmLogout();

    bool arePanesVisible() const;
    // Whether the main panes (lines, packages, account) are up: the line button then hides
    // them; the settings pane alone leaves this off.
    bool mainPanesShown() const { return m_mainPanesShown; }

private:
    void build();
    bool m_mainPanesShown = true;
    void setWindowContentSize(const QSize &size);
    void setPanesVisible(bool visible);

    QWidget *m_divider = nullptr;
};
