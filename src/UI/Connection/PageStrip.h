// The row of numbered page buttons under the line table: at most ten buttons, the selected
// page highlighted, every selection signalled (pageSelected). With more than ten pages the
// buttons show the first and the last page and a window of pages around the selected one.
#pragma once

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QWidget>

class PageStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxButtons = 10;
    static constexpr int ButtonSide = 30;
    static constexpr int ButtonPitch = 35;

    explicit PageStrip(QWidget *parent = nullptr);

    // The width the buttons for n pages take: c x 35 - 5 with c = min(n, 10), at least one.
    static int widthForPages(int n);

    // Builds the buttons for n pages and selects page 1.
    void setPageCount(int n);
    // Highlights page p, sets selectedPage and signals it.
    void selectPage(int p);
    // One page forward or back within 1 ... pageCount; nothing outside.
    void nextPage();
    void previousPage();

    QList<QPushButton *> buttons;
    int selectedPage = 0;
    int pageCount = 0;

    // The page each button stands for (its tag), in button order.
    QList<int> buttonPages() const;
    QStringList buttonTitles() const;
    // The button that shows the selected page, or nullptr (none while the page is hidden
    // behind an ellipsis, which cannot happen after a selection).
    QPushButton *selectedButton() const;

    static QColor normalBackgroundColor() { return QColor(41, 47, 57); }
    static QColor selectedBackgroundColor() { return QColor(34, 72, 122); }

Q_SIGNALS:
    // The page (counted from 1) the strip has just selected, by a click or by a caller.
    void pageSelected(int page);

private:
    void selectAction();
    // Gives every button its page and title for the window around page p.
    void arrangeWindow(int p);
    void setButtonPage(QPushButton *button, int page, const QString &title);
};
