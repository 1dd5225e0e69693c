// The offer to bind a phone, shown in a modal prompt when the account has no time left and no
// phone is bound: confirm opens the binding form, cancel closes.
#pragma once

#include <QWidget>

class QPushButton;

class PhoneBindingOfferDialog : public QWidget
{
    Q_OBJECT
public:
    explicit PhoneBindingOfferDialog(QWidget *parent = nullptr);

    QPushButton *confirmButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // Closes and opens the binding form half a second later.
    void confirm();
    void cancel();
    void closeWindow();
    // Opens the binding form in its own modal window.
    static void openBindingForm();

private:
    void build();
};
