// A simpler page selector: previous and next buttons around a row of blank square buttons,
// one for each page from 0 to maxPage. No screen places it yet; it lays itself out when shown.
#pragma once

#include <QList>
#include <QPushButton>
#include <QWidget>

class KRPageControlView : public QWidget
{
    Q_OBJECT
public:
    explicit KRPageControlView(QWidget *parent = nullptr);

    QPushButton *lastPageButton = nullptr;
    QPushButton *nextPageButton = nullptr;
    QList<QPushButton *> pageButtonArray;

    int maxPage() const { return m_maxPage; }
    // Rebuilds the buttons for the new page count.
    void setMaxPage(int pages);

    int pageButtonWidthAndHeight() const { return 25; }
    int buttonSpace() const { return 5; }
    int pageCtrlBtnWidth() const { return 60; }
    int pageCtrlBtnHeight() const { return 26; }

    // Makes maxPage + 1 page buttons and the two paging buttons, replacing any made before.
    void initPageButtons();
    // Places the buttons: the row centred on x 611, the paging buttons on either side, y 8.
    void layoutView();

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_maxPage = 1;
    bool m_built = false;
};
