/*
 * Shows a row of numbered page buttons and emits pageSelected for each selection. setPageCount
 * rebuilds the row and ends by selecting page 1; clicks and the two step methods also end in
 * selectPage, which rearranges the labels, recolours the buttons, stores the page and then emits.
 * Since setPageCount emits too, a receiver must be connected before that call to hear about page
 * 1.
 */
#include "UI/Connection/PageStrip.h"

#include "UI/Toolkit/ControlStyle.h"

#include <algorithm>

namespace {
// Name of the dynamic property holding a button's page. The title cannot serve for this, as an
// ellipsis button also leads to a page.
const char kPageProperty[] = "kr_page";
const QString kEllipsis = QStringLiteral("...");
} // namespace

PageStrip::PageStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageStrip"));
    // Page numbers need the whole of a 30-point button.
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; font-size: 12px; }"));
}

int PageStrip::widthForPages(int n)
{
    const int count = n >= 1 ? std::min(n, MaxButtons) : 1;
    return count * ButtonPitch - (ButtonPitch - ButtonSide);
}

void PageStrip::setPageCount(int n)
{
    // Deletes the previous buttons immediately, so a pointer kept from buttons or selectedButton()
    // must not be used after a rebuild.
    qDeleteAll(buttons);
    buttons.clear();
    selectedPage = 0;
    pageCount = n;

    // A count of zero or less still builds one button for page 1, while pageCount keeps the value
    // passed in, so nextPage() stays put.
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
        // The first labels are simply 1 to count. With more than ten pages, selectPage(1) below
        // turns button 9 into an ellipsis and button 10 into the last page.
        setButtonPage(button, k, QString::number(k));
        connect(button, &QPushButton::clicked, this, &PageStrip::selectAction);
        button->show();
        buttons.append(button);
    }
    setMinimumSize(widthForPages(n), ButtonSide);
    selectPage(1);
}

void PageStrip::selectPage(int p)
{
    arrangeWindow(p);
    for (QPushButton *button : std::as_const(buttons)) {
        // An ellipsis button carries a page number as well, so the title is compared too and only
        // a numbered button can be highlighted.
        const bool selected =
            button->property(kPageProperty).toInt() == p && button->text() != kEllipsis;
        ControlStyle::setBackgroundColor(button, selected ? selectedBackgroundColor()
                                                          : normalBackgroundColor());
    }
    // Set before the signal, so directly connected slots read the new selectedPage. Selecting the
    // current page again emits again.
    selectedPage = p;
    Q_EMIT pageSelected(p);
}

void PageStrip::nextPage()
{
    if (selectedPage + 1 <= pageCount)
        selectPage(selectedPage + 1);
}

void PageStrip::previousPage()
{
    if (selectedPage - 1 >= 1)
        selectPage(selectedPage - 1);
}

// Ellipsis buttons report the page they lead to: for 20 pages with page 1 selected the list is 1
// to 9, then 20.
QList<int> PageStrip::buttonPages() const
{
    QList<int> pages;
    for (const QPushButton *button : buttons)
        pages << button->property(kPageProperty).toInt();
    return pages;
}

QStringList PageStrip::buttonTitles() const
{
    QStringList titles;
    for (const QPushButton *button : buttons)
        titles << button->text();
    return titles;
}

QPushButton *PageStrip::selectedButton() const
{
    for (QPushButton *button : buttons) {
        if (button->property(kPageProperty).toInt() == selectedPage && button->text() != kEllipsis)
            return button;
    }
    return nullptr;
}

void PageStrip::selectAction()
{
    // sender() is null when this is not run by a signal, and then nothing is selected.
    const auto *button = qobject_cast<QPushButton *>(sender());
    if (button)
        selectPage(button->property(kPageProperty).toInt());
}

void PageStrip::arrangeWindow(int p)
{
    // Up to ten pages every page has its own button; nothing moves.
    if (pageCount <= MaxButtons || buttons.size() != MaxButtons)
        return;
    // Button 1 is page 1 and button 10 the last page; buttons 2 to 9 show the pages around p,
    // with an ellipsis standing for the pages hidden on either side. An ellipsis leads to the
    // nearest hidden page, so every page can be reached one window at a time.
    const int n = pageCount;
    QList<std::pair<int, QString>> window;
    window.append({1, QStringLiteral("1")});
    // Near the start only the right side is hidden: p = 6 of 20 gives 1 to 8, an ellipsis for 9,
    // and 20.
    if (p <= 6) {
        for (int page = 2; page <= 8; ++page)
            window.append({page, QString::number(page)});
        // Near the end only the left side is hidden: p = 15 of 20 gives 1, an ellipsis for 12,
        // pages 13 to 19, and 20.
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
        setButtonPage(buttons.at(k), window.at(k).first, window.at(k).second);
}

void PageStrip::setButtonPage(QPushButton *button, int page, const QString &title)
{
    button->setProperty(kPageProperty, page);
    button->setText(title);
}
