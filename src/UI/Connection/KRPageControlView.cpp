/*
 * Lays out a row of blank page buttons between a previous and a next button, at fixed coordinates
 * without a layout. Nothing is built until the first showEvent; after that a new page count
 * rebuilds and places all buttons at once.
 */
#include "UI/Connection/KRPageControlView.h"

#include "UI/Toolkit/ControlStyle.h"
#include "UI/Connection/OVPagesControllerView.h"

KRPageControlView::KRPageControlView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KRPageControlView"));
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; font-size: 12px; }"));
}

void KRPageControlView::setMaxPage(int pages)
{
    // A negative count becomes 0, which still gives one button. Before the first show only the
    // number is stored.
    m_maxPage = qMax(0, pages);
    if (m_built) {
        initPageButtons();
        layoutView();
    }
}

void KRPageControlView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Built once when first shown, not on every paint, so the buttons never pile up.
    if (!m_built) {
        initPageButtons();
        layoutView();
    }
}

void KRPageControlView::initPageButtons()
{
    qDeleteAll(pageButtonArray);
    pageButtonArray.clear();
    delete lastPageButton;
    delete nextPageButton;
    const int side = pageButtonWidthAndHeight();
    // The upper bound is included: a maxPage of 3 makes four buttons with tags 0 to 3.
    for (int k = 0; k <= m_maxPage; ++k) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("pageButton%1").arg(k));
        button->setProperty("tag", k);
        button->resize(side, side);
        ControlStyle::setBackgroundColor(button, Qt::white);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        button->show();
        pageButtonArray.append(button);
    }
    auto makePaging = [this](const QString &title, const QString &name) {
        auto *button = new QPushButton(title, this);
        button->setObjectName(name);
        button->resize(pageCtrlBtnWidth(), pageCtrlBtnHeight());
        ControlStyle::setCornerRadius(button, pageCtrlBtnHeight() / 2);
        ControlStyle::setTitleTextColor(button, Qt::white);
        ControlStyle::setBackgroundColor(button, OVPagesControllerView::normalBackgroundColor());
        button->show();
        return button;
    };
    lastPageButton = makePaging(QStringLiteral("上一页"), QStringLiteral("lastPageButton"));
    nextPageButton = makePaging(QStringLiteral("下一页"), QStringLiteral("nextPageButton"));
    m_built = true;
}

void KRPageControlView::layoutView()
{
    const int side = pageButtonWidthAndHeight();
    const int pitch = side + buttonSpace();
    const int count = int(pageButtonArray.size());
    // With two page buttons, half is (3 * 25 + 120) / 2 = 97, so the previous button starts at
    // 514, the page buttons at 584 and 614, and the next button at 649.
    const int half = ((count + 1) * side + 2 * pageCtrlBtnWidth()) / 2;
    const int start = 611 - half;
    if (lastPageButton)
        lastPageButton->move(start, 8);
    // The row follows the previous button with the buttons' own spacing.
    int x = start + pageCtrlBtnWidth() + 10;
    for (QPushButton *button : std::as_const(pageButtonArray)) {
        button->move(x, 8);
        x += pitch;
    }
    if (nextPageButton)
        nextPageButton->move(x - buttonSpace() + 10, 8);
}
