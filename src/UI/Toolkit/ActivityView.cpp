/*
 * Covers a widget with a grey veil and a spinning indicator that fades in when made and fades out
 * before deleting itself. Overlays are children of the covered widget and are found again by
 * object name, so no caller has to keep a pointer. One animation drives the angle and another the
 * opacity; each stores its value and asks for a repaint.
 */
#include "UI/Toolkit/ActivityView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
const char kActivityKey[] = "activityOverlay";
} // namespace

ActivityView::ActivityView(QWidget *parent)
    : QWidget(parent), m_style(ToastStyle::indicatorStyle()), m_spin(new QVariantAnimation(this)),
      m_fade(new QVariantAnimation(this))
{
    // showOver replaces this name with the key, and hideOver finds only overlays that carry the
    // key.
    setObjectName(QStringLiteral("ActivityView"));
    if (parent) {
        setGeometry(parent->rect());
        // Lets the overlay follow the parent's later size changes.
        parent->installEventFilter(this);
    }
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    // Minus one loops until the view is destroyed.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        // Only the indicator turns, so the rest of the veil is not repainted; a fade step repaints
        // everything.
        update(indicatorRect());
    });
    m_spin->start();

    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(m_style.fadeInOutDuration);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    raise();
    show();
    m_fade->start();
}

void ActivityView::showOver(QWidget *widget)
{
    if (!widget)
        return;
    auto *activity = new ActivityView(widget); // owned by widget until it fades out
    activity->setObjectName(QLatin1String(kActivityKey));
}

void ActivityView::hideOver(QWidget *widget)
{
    if (!widget)
        return;
    // Direct children only: an overlay on a nested widget stays. Repeated showOver calls stack
    // overlays, and all of them fade here.
    const auto overlays = widget->findChildren<ActivityView *>(QLatin1String(kActivityKey),
                                                               Qt::FindDirectChildrenOnly);
    for (ActivityView *activity : overlays)
        activity->fadeOut();
}

void ActivityView::fadeOut()
{
    m_fade->stop();
    // Starts from the current opacity, so hiding during the fade-in at 0.4 runs from 0.4 to 0
    // without a jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(0.0);
    // Connected only here, so the end of the fade-in deletes nothing; a second fadeOut adds no
    // second connection.
    connect(m_fade, &QVariantAnimation::finished, this, &QObject::deleteLater,
            Qt::UniqueConnection);
    m_fade->start();
}

QRect ActivityView::indicatorRect() const
{
    QRect r(QPoint(0, 0), m_style.activitySize);
    r.moveCenter(rect().center());
    return r;
}

void ActivityView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.fillRect(rect(), QColor(128, 128, 128, 153));
    const QRect box = indicatorRect();
    QPainterPath path;
    path.addRoundedRect(box, m_style.cornerRadius, m_style.cornerRadius);
    p.fillPath(path, m_style.backgroundColor);
    // Twelve spokes, brighter towards the leading one.
    p.translate(box.center());
    // Snaps the angle down to a multiple of 30, so the spokes move in steps: 47 becomes 30.
    p.rotate(m_angle - std::fmod(m_angle, 30.0));
    for (int i = 0; i < 12; ++i) {
        QColor c = m_style.messageColor;
        // Alpha runs from 0.15 for the first spoke to 1.0 for the twelfth.
        c.setAlphaF(0.15 + 0.85 * i / 11.0);
        p.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -14), QPointF(0, -26));
        p.rotate(30);
    }
}

bool ActivityView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
