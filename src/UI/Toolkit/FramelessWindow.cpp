#include "UI/Toolkit/FramelessWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {
QToolButton *makeControl(QWidget *parent, const QString &name, const QString &glyph,
                         const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setFixedSize(22, 22);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

FramelessWindow::FramelessWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_minimize(makeControl(this, QStringLiteral("windowMinimizeButton"), QStringLiteral("\u2013"),
                             tr("最小化"))),
      m_close(makeControl(this, QStringLiteral("windowCloseButton"), QStringLiteral("\u2715"),
                          tr("关闭"))),
      m_grip(new QSizeGrip(this))
{
    setObjectName(QStringLiteral("FramelessWindow"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The frameless window's resize handle, shown while it may be resized.
    m_grip->setFixedSize(16, 16);
    m_grip->hide();
    connect(m_minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(m_close, &QToolButton::clicked, this, &FramelessWindow::closeRequested);
    placeControls();
}

void FramelessWindow::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // The content may have moved to another window meanwhile; then it is not ours to detach.
    if (m_content && m_content->parentWidget() == this) {
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
    }
    m_content = content;
    if (content) {
        layout()->addWidget(content);
        content->show();
    }
    placeControls();
}

void FramelessWindow::setContentSize(const QSize &size, bool resizable)
{
    m_resizable = resizable;
    if (isMaximized())
        showNormal();
    if (resizable) {
        setMinimumSize(size);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(size);
    } else {
        setFixedSize(size);
    }
    m_grip->setVisible(resizable);
    placeControls();
}

void FramelessWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // As on a title bar: a double click on the background maximises and restores.
    if (m_resizable && event->button() == Qt::LeftButton) {
        isMaximized() ? showNormal() : showMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void FramelessWindow::setMinimizeButtonVisible(bool visible)
{
    m_minimize->setVisible(visible);
    placeControls();
}

void FramelessWindow::setCloseButtonVisible(bool visible)
{
    m_close->setVisible(visible);
    placeControls();
}

QWidget *FramelessWindow::keyWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    QWidget *candidate = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !qobject_cast<FramelessWindow *>(w))
            continue;
        // A modal window stands in front of the others.
        if (w->isModal() || !candidate)
            candidate = w;
    }
    return candidate;
}

void FramelessWindow::placeControls()
{
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    m_grip->raise();
    int x = width() - 8;
    for (QToolButton *b : {m_close, m_minimize}) {
        if (b->isHidden())
            continue;
        x -= b->width();
        b->move(x, 8);
        b->raise();
        x -= 4;
    }
}

void FramelessWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Only a press on the background reaches the window (controls take their own). It becomes
    // a move once the pointer travels with the button held, so a quick click never starts one.
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = event->globalPosition().toPoint();
    m_dragOffset = m_pressPoint - frameGeometry().topLeft();
    event->accept();
}

void FramelessWindow::mouseMoveEvent(QMouseEvent *event)
{
    // A release the window never saw (another window took it) ends the move here.
    if (!(event->buttons() & Qt::LeftButton))
        m_pressed = m_dragging = false;
    if (m_pressed && !m_dragging) {
        const QPoint travelled = event->globalPosition().toPoint() - m_pressPoint;
        if (travelled.manhattanLength() < QApplication::startDragDistance())
            return QWidget::mouseMoveEvent(event);
        // The compositor moves the window where it can (X11 and Wayland) and ends the move
        // with the release of the button that is held now; otherwise we move it.
        if (windowHandle() && windowHandle()->startSystemMove()) {
            m_pressed = false;
            return;
        }
        m_dragging = true;
    }
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void FramelessWindow::keyPressEvent(QKeyEvent *event)
{
    // The main and login windows have no "back" to go to; a prompt closes as its ✕ would.
    if (event->key() == Qt::Key_Escape && windowModality() != Qt::NonModal &&
        m_close->isVisible()) {
        event->accept();
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FramelessWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void FramelessWindow::closeEvent(QCloseEvent *event)
{
    // The window manager's close (Alt+F4) means the same as our close control.
    event->ignore();
    Q_EMIT closeRequested();
}

void FramelessWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest)
        placeControls();
}
