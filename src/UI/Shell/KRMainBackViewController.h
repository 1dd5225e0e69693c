// The content of the main window: the main menu on the left and the right-pane switcher,
// shown or hidden by resizing the window; shows the main window's notices and prompts.
#pragma once

#include "UI/Toolkit/ViewController.h"

#include <QList>
#include <QPointer>

class ContentFrame;
class ViewController;

class KRMainBackViewController : public ViewController
{
    Q_OBJECT
public:
    explicit KRMainBackViewController(QWidget *parent = nullptr);

    QList<QPointer<ViewController>> viewControllers; // declared; not used
    ContentFrame *leftBoxView = nullptr;
    ContentFrame *rightBoxView = nullptr;

    // Right pane: 951 x 593 shown, 347 x 593 hidden, 711 x 593 with the settings.
    void showRightMainViewController();
    void hideRightMainViewController();
    void showIPRightMainViewController();
    void showRightSettingViewController();
    // A toast of text over this view.
    void showHubMsg(const QString &text);
    // The bind-phone offer, in a modal prompt.
    void jumpToBindPhone();
    // The remaining-time prompt when the account has no time left.
    void judgeShowAlert();
    void displayViewControllerWithVc(ContentFrame *box, ViewController *vc);
    // The log-out confirmation (KRQuitViewController) in a modal prompt; the main window's
    // close control asks this.
    void confirmLogout();

    bool isRightPaneVisible() const;

protected:
    void viewDidLoad() override;

private:
    void setWindowContentSize(const QSize &size);
    void setRightVisible(bool visible);

    QWidget *m_divider = nullptr;
};
