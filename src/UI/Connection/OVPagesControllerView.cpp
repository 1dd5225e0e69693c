/*
 * Draws a row of numbered page buttons and tells a delegate which page was selected.
 * initPageButtonWithNum builds the buttons and selects page 1; clicks, nextPage and lastPage then
 * all go through selectPageButtonWithIndex. That method relabels the buttons first, colours them
 * second, stores the page and calls the delegate last. The page behind a button lives in a dynamic
 * property, because a button's place in the row stops matching its page once there are more pages
 * than buttons.
 */
#include "UI/Connection/OVPagesControllerView.h"

#include "UI/Toolkit/ControlStyle.h"
#include "UI/Connection/OVPagesControllerViewDelegate.h"

#include <algorithm>

namespace {
const char kPageProperty[] = "kr_page";
const QString kEllipsis = QStringLiteral("...");
} // namespace

OVPagesControllerView::OVPagesControllerView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OVPagesControllerView"));
    // Page numbers need the whole of a 30-point button.
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; font-size: 12px; }"));
}

int OVPagesControllerView::widthForPages(int n)
{
    // The pitch includes the gap after a button, so the gap behind the last one is taken off
    // again. Zero or negative n still gives the width of one button.
    const int count = n >= 1 ? std::min(n, MaxButtons) : 1;
    return count * ButtonPitch - (ButtonPitch - ButtonSide);
}

void OVPagesControllerView::initPageButtonWithNum(int n)
{
    // The old buttons are deleted at once, so pointers taken earlier from buttonArray or
    // selectedButton() are invalid after this call.
    qDeleteAll(buttonArray);
    buttonArray.clear();
    selectIndex = 0;
    // Keeps the real count, not the capped one: arrangeWindow and nextPage need it. It must be set
    // before page 1 is selected below.
    maxNum = n;

    const int count = n >= 1 ? std::min(n, MaxButtons) : 1;
    for (int k = 1; k <= count; ++k) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("page%1").arg(k));
        button->setGeometry((k - 1) * ButtonPitch, 0, ButtonSide, ButtonSide);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        ControlStyle::setTitleTextColor(button, Qt::white);
        ControlStyle::setBackgroundColor(button, normalBackgroundColor());
        ControlStyle::setCornerRadius(button, ButtonSide / 2);
        setButtonPage(button, k, QString::number(k));
        connect(button, &QPushButton::clicked, this, &OVPagesControllerView::selectAction);
        button->show();
        buttonArray.append(button);
    }
    setMinimumSize(widthForPages(n), ButtonSide);
    selectPageButtonWithIndex(1);
}

void OVPagesControllerView::selectPageButtonWithIndex(int p)
{
    // Relabelling comes first, since the loop below finds the selected button by its new page. p
    // is not checked here; nextPage and lastPage keep to the range themselves.
    arrangeWindow(p);
    for (QPushButton *button : std::as_const(buttonArray)) {
        const bool selected =
            button->property(kPageProperty).toInt() == p && button->text() != kEllipsis;
        ControlStyle::setBackgroundColor(button, selected ? selectedBackgroundColor()
                                                          : normalBackgroundColor());
    }
    // Stored before the delegate is called, so a delegate that reads selectIndex already sees the
    // new page.
    selectIndex = p;
    if (delegate)
        delegate->selectPageIndexWithIndex(p);
}

void OVPagesControllerView::nextPage()
{
    if (selectIndex + 1 <= maxNum)
        selectPageButtonWithIndex(selectIndex + 1);
}

// Goes one page back, not to the final page; on page 1 it does nothing.
void OVPagesControllerView::lastPage()
{
    if (selectIndex - 1 >= 1)
        selectPageButtonWithIndex(selectIndex - 1);
}

QList<int> OVPagesControllerView::buttonPages() const
{
    QList<int> pages;
    for (const QPushButton *button : buttonArray)
        pages << button->property(kPageProperty).toInt();
    return pages;
}

QStringList OVPagesControllerView::buttonTitles() const
{
    QStringList titles;
    for (const QPushButton *button : buttonArray)
        titles << button->text();
    return titles;
}

QPushButton *OVPagesControllerView::selectedButton() const
{
    for (QPushButton *button : buttonArray) {
        if (button->property(kPageProperty).toInt() == selectIndex && button->text() != kEllipsis)
            return button;
    }
    return nullptr;
}

void OVPagesControllerView::selectAction()
{
    // The page is read at the time of the click, so the connection made at build time stays right
    // after relabelling.
    const auto *button = qobject_cast<QPushButton *>(sender());
    if (button)
        selectPageButtonWithIndex(button->property(kPageProperty).toInt());
}

void OVPagesControllerView::arrangeWindow(int p)
{
    // Up to ten pages every page has its own button; nothing moves.
    if (maxNum <= MaxButtons || buttonArray.size() != MaxButtons)
        return;
    // Button 1 is page 1 and button 10 the last page; buttons 2 to 9 show the pages around p,
    // with an ellipsis standing for the pages hidden on either side. An ellipsis leads to the
    // nearest hidden page, so every page can be reached one window at a time.
    const int n = maxNum;
    // Each branch yields ten entries. With n = 20, p = 9 gives 1, an ellipsis for 6, pages 7 to
    // 12, an ellipsis for 13, and 20.
    QList<std::pair<int, QString>> window;
    window.append({1, QStringLiteral("1")});
    if (p <= 6) {
        for (int page = 2; page <= 8; ++page)
            window.append({page, QString::number(page)});
        window.append({9, kEllipsis});
    } else if (p >= n - 5) {
        window.append({n - 8, kEllipsis});
        for (int page = n - 7; page <= n - 1; ++page)
            window.append({page, QString::number(page)});
    } else {
        window.append({p - 3, kEllipsis});
        for (int page = p - 2; page <= p + 3; ++page)
            window.append({page, QString::number(page)});
        window.append({p + 4, kEllipsis});
    }
    window.append({n, QString::number(n)});
    for (int k = 0; k < MaxButtons && k < window.size(); ++k)
        setButtonPage(buttonArray.at(k), window.at(k).first, window.at(k).second);
}

void OVPagesControllerView::setButtonPage(QPushButton *button, int page, const QString &title)
{
    button->setProperty(kPageProperty, page);
    button->setText(title);
}
