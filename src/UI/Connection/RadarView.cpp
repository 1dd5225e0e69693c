/*
 * Turns a picture about the widget's centre with an endless animation. Each animation step stores
 * the angle and requests a repaint, and paintEvent draws the pixmap that resizeEvent prepared.
 * m_alpha decides whether anything is drawn, apart from whether the animation runs: setAngle shows
 * a beam that stands still.
 */
#include "UI/Connection/RadarView.h"

#include "UI/Toolkit/Assets.h"

#include <QPainter>
#include <QVariantAnimation>

RadarView::RadarView(QWidget *parent) : QWidget(parent), m_rotation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_rotation->setStartValue(0.0);
    // A full turn ends where it began, so the loop shows no jump; after 1000 of the 2000 ms the
    // angle is -180.
    m_rotation->setEndValue(-360.0);
    m_rotation->setDuration(TurnMs);
    m_rotation->setLoopCount(-1); // until stopped
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void RadarView::startRotation()
{
    // start() does nothing on a running animation, so the stop is what makes a restart begin at 0.
    m_rotation->stop();
    m_angle = 0.0;
    m_alpha = 1.0;
    m_rotation->start();
    update();
}

void RadarView::stopRotation()
{
    m_rotation->stop();
    m_alpha = 0.0;
    update();
}

bool RadarView::isRotating() const
{
    return m_rotation->state() == QAbstractAnimation::Running;
}

void RadarView::setAngle(qreal degrees)
{
    // A running animation would overwrite the fixed angle with its next step.
    m_rotation->stop();
    m_angle = degrees;
    m_alpha = 1.0;
    update();
}

void RadarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int side = qMin(width(), height());
    // Scaled here rather than on each frame; the shorter side keeps the picture square.
    m_beam = Assets::image(QStringLiteral("雷达扫描"), QSize(side, side));
}

void RadarView::paintEvent(QPaintEvent *)
{
    if (m_alpha <= 0.0 || m_beam.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alpha);
    // The beam turns about the centre of the radar background, which this view covers.
    painter.translate(width() / 2.0, height() / 2.0);
    // The painter turns clockwise for positive angles, the turn is counted the other way.
    painter.rotate(-m_angle);
    // The size in logical units keeps the picture centred on high-density screens too, where it
    // has more pixels.
    const QSizeF beam = m_beam.deviceIndependentSize();
    painter.drawPixmap(QPointF(-beam.width() / 2.0, -beam.height() / 2.0), m_beam);
}
