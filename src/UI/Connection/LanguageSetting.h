// The language row of the connection settings: follow the desktop, Chinese, or English. The
// choice is kept at once and takes effect at the next start.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

class LanguageSetting : public QWidget
{
    Q_OBJECT
public:
    explicit LanguageSetting(QWidget *parent = nullptr);

private:
    void chosen(int index);

    QComboBox *m_choice = nullptr;
    QLabel *m_note = nullptr;
};
