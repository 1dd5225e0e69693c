/*
 * Draws a message bubble over a parent widget and fades it away. The constructor measures the
 * text, covers the parent, shows the toast and starts a one-shot timer for the standing time. The
 * animation then takes m_opacity from 1 to 0, repainting at each step, and schedules the deletion
 * when it finishes. Meanwhile the event filter on the parent keeps the toast covering it and on
 * top.
 */
#include "UI/Toolkit/Toast.h"

#include "Platform/UserNotice.h"
#include "UI/Toolkit/AccessibleNames.h"
#include "UI/Toolkit/FramelessWindow.h"

#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

Toast::Toast(const QString &message, QWidget *parent, const ToastStyle &style)
    : QWidget(parent), m_message(message), m_style(style)
{
    setObjectName(QStringLiteral("Toast"));
    // The toast informs; the controls below it keep working.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Applies to a close() call; the ordinary end is the deleteLater() after the fade.
    setAttribute(Qt::WA_DeleteOnClose);
    if (!message.isEmpty()) {
        // An empty message leaves the size at 0 x 0, so the bubble is only its padding, 20 x 10 in
        // the default style.
        const QFontMetrics metrics(messageFont());
        m_labelSize = metrics.size(0, message);
    }
    if (parent) {
        setGeometry(parent->rect());
        // Qt drops the filter by itself when the toast is destroyed, so no matching removal is
        // needed.
        parent->installEventFilter(this);
    }
    raise();
    show();
    AccessibleNames::announce(this, message);

    auto *fade = new QVariantAnimation(this);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(m_style.fadeInOutDuration);
    fade->setEasingCurve(QEasingCurve::Linear);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    // The animation is the timer's context: if the toast dies during the delay, for instance with
    // its parent, the animation goes too and the lambda is not called on a dead pointer.
    QTimer::singleShot(m_style.fadeInOutDelay, fade, [fade] { fade->start(); });
}

void Toast::showText(QWidget *widget, const QString &message)
{
    if (!widget)
        return;
    new Toast(message, widget); // owned by widget; deletes itself after the fade
}

void Toast::installAsUserNoticePresenter()
{
    UserNotice::setPresenter([](const QString &text) {
        QWidget *window = FramelessWindow::keyWindow();
        if (!window) {
            qInfo().noquote() << text;
            return;
        }
        auto *frameless = qobject_cast<FramelessWindow *>(window);
        // Prefers the content, so the bubble is centred in it; without one, the window itself
        // carries the toast.
        QWidget *content = frameless && frameless->content()
                               ? static_cast<QWidget *>(frameless->content())
                               : window;
        showText(content, text);
    });
}

QFont Toast::messageFont() const
{
    // Used for both measuring and painting; different fonts there would let the text outgrow its
    // bubble.
    QFont f = font();
    f.setPixelSize(qRound(m_style.fontSize));
    return f;
}

QRect Toast::backgroundRect() const
{
    // With the default paddings of 10 and 5, a text of 100 x 20 gives a bubble of 120 x 30.
    const QSize bubble(m_labelSize.width() + qRound(2 * m_style.horizontalPadding),
                       m_labelSize.height() + qRound(2 * m_style.verticalPadding));
    QRect r(QPoint(0, 0), bubble);
    r.moveCenter(rect().center());
    return r;
}

void Toast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QRect bubble = backgroundRect();
    QPainterPath path;
    path.addRoundedRect(bubble, m_style.cornerRadius, m_style.cornerRadius);
    p.fillPath(path, m_style.backgroundColor);
    p.setPen(m_style.messageColor);
    p.setFont(messageFont());
    QRect text(QPoint(0, 0), m_labelSize);
    text.moveCenter(bubble.center());
    p.drawText(text, Qt::AlignCenter, m_message);
}

bool Toast::eventFilter(QObject *watched, QEvent *event)
{
    // The toast is in no layout, so it must follow the parent's size itself, and a child added
    // later would otherwise stack above it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == parentWidget() && event->type() == QEvent::ChildAdded)
        raise();
    return QWidget::eventFilter(watched, event);
}
