// The confirmation after a phone was bound; confirm closes it.
#pragma once

#include <QWidget>

class PhoneBoundDialog : public QWidget
{
    Q_OBJECT
public:
    explicit PhoneBoundDialog(QWidget *parent = nullptr);

    void confirm();
    void closeWindow();

private:
    void build();
};
