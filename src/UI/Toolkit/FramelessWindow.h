// A top-level window without the system title bar: our own small close and minimise controls
// in the top corner, moved by dragging its background (never by a press on a control), sized
// by its content.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QSizeGrip;
class QToolButton;

class FramelessWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FramelessWindow(QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // Places content as the whole of the window; the previous content is detached.
    void setContent(QWidget *content);
    // Sizes the window to size (the content fills it): fixed, or with resizable the smallest
    // size, from which the corner grip, the window manager and a double click enlarge it.
    void setContentSize(const QSize &size, bool resizable = false);
    bool isResizable() const { return m_resizable; }
    QSize contentSize() const { return size(); }

    void setMinimizeButtonVisible(bool visible);
    void setCloseButtonVisible(bool visible);

    // The window that has the keyboard focus, else the front-most visible FramelessWindow.
    static QWidget *keyWindow();

Q_SIGNALS:
    // The close control was pressed; the owner decides what closing means.
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Escape in a prompt does what its visible close control does.
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void placeControls();

    QPointer<QWidget> m_content;
    QToolButton *m_minimize;
    QToolButton *m_close;
    QSizeGrip *m_grip;
    bool m_resizable = false;
    QPoint m_pressPoint;
    QPoint m_dragOffset;
    bool m_pressed = false;  // the button went down on the background and is still held
    bool m_dragging = false; // we move the window ourselves (no compositor move)
};
