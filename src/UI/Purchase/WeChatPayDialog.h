// The payment code window: the WeChat Pay QR code of an order, to scan with the phone, and a
// close button. It does not learn whether the payment went through.
#pragma once

#include <QWidget>

#include <QSize>
#include <QString>

class QLabel;
class QPushButton;

class WeChatPayDialog : public QWidget
{
    Q_OBJECT
public:
    explicit WeChatPayDialog(QWidget *parent = nullptr);

    QPushButton *closeButton = nullptr;
    QLabel *qrImage = nullptr;
    // Address of the QR-code picture; set before the window is shown.
    QString imageUrl;

    // Ends the window's modal run; the presenter gives the focus back to the main window.
    void closeWindow();

    // Shows the code at imageUrl in a modal window centred on mainWindow (on the screen
    // without one) and returns once it is closed; -1 at once while another modal window runs.
    static int runModal(const QString &imageUrl, QWidget *mainWindow);
    static QSize windowSize() { return {284, 300}; }
    // Only web addresses are fetched; anything else leaves the picture empty.
    static bool isPictureAddress(const QString &text);

    bool isLoadingImage() const { return m_loading; }

protected:
    // The first showing fetches the code.
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    void loadImage();

    bool m_requested = false;
    bool m_loading = false;
};
