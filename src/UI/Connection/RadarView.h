// The radar's scan beam: the picture "雷达扫描" (a bright leading edge with its fading trail
// behind it) turned about its centre, one full clockwise turn every two seconds while
// connecting, drawn smoothly frame by frame.
#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

class RadarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TurnMs = 2000;

    explicit RadarView(QWidget *parent = nullptr);

    // Starts turning from the top (restarts a turn in progress) and shows the beam.
    void startRotation();
    // Stops turning and hides the beam.
    void stopRotation();

    bool isRotating() const;
    // The current turn in degrees, 0 to -360 (counted as a layer's rotation: negative is
    // clockwise on the screen).
    qreal angle() const { return m_angle; }
    // How visible the beam is: 1 while connecting, 0 otherwise.
    qreal alpha() const { return m_alpha; }
    // Shows the beam at a fixed turn without animating (for pictures of the screen).
    void setAngle(qreal degrees);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVariantAnimation *m_rotation;
    QPixmap m_beam;
    qreal m_angle = 0.0;
    qreal m_alpha = 0.0;
};
