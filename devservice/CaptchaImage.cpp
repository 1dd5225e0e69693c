/*
 * Paints a noisy light background, lays the digits over it as line strokes, and encodes the result
 * as PNG in memory. Every random value comes from the caller's generator, so each picture moves
 * that generator on.
 */
#include "devservice/CaptchaImage.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <array>
#include <vector>

namespace {

// Stroke outlines of the ten digits on a 4 x 6 grid, drawn without a font so the picture can
// be made in a process without a GUI.
using Stroke = std::vector<QPointF>;
// The index is the digit itself, and y grows downwards. Each stroke needs at least one point,
// because png starts its path at the first.
const std::array<std::vector<Stroke>, 10> &glyphs()
{
    static const std::array<std::vector<Stroke>, 10> g{{
        {{{0, 0}, {4, 0}, {4, 6}, {0, 6}, {0, 0}}, {{4, 0}, {0, 6}}},
        {{{1, 1}, {2, 0}, {2, 6}}, {{1, 6}, {3, 6}}},
        {{{0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 2}, {0, 6}, {4, 6}}},
        {{{0, 0}, {4, 0}, {2, 2.5}, {4, 3.5}, {4, 5}, {3, 6}, {0, 6}}},
        {{{3, 6}, {3, 0}, {0, 4}, {4, 4}}},
        {{{4, 0}, {0, 0}, {0, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {0, 6}}},
        {{{4, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 4}, {3, 3}, {0, 3}}},
        {{{0, 0}, {4, 0}, {1.5, 6}}},
        {{{1, 0},
          {3, 0},
          {4, 1},
          {4, 2},
          {3, 3},
          {1, 3},
          {0, 4},
          {0, 5},
          {1, 6},
          {3, 6},
          {4, 5},
          {4, 4},
          {3, 3}},
         {{1, 3}, {0, 2}, {0, 1}, {1, 0}}},
        {{{4, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {0, 6}}},
    }};
    return g;
}

// from is included and to is not. Background channels start at 225 and digit channels stay below
// 110, which keeps the digits readable.
QColor randomColor(QRandomGenerator &random, int from, int to)
{
    return QColor(random.bounded(from, to), random.bounded(from, to), random.bounded(from, to));
}

} // namespace

QByteArray CaptchaImage::png(const QString &digits, QRandomGenerator &random)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(randomColor(random, 225, 255));
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 120; ++i) {
            p.setPen(randomColor(random, 150, 230));
            p.drawPoint(random.bounded(kWidth), random.bounded(kHeight));
        }
        for (int i = 0; i < 4; ++i) {
            p.setPen(QPen(randomColor(random, 120, 200), 1));
            p.drawLine(random.bounded(kWidth), random.bounded(kHeight), random.bounded(kWidth),
                       random.bounded(kHeight));
        }
        // The minimum of 1 avoids a division by zero for empty text. Four digits get (120 - 16) /
        // 4 = 26 pixels each.
        const qsizetype count = std::max<qsizetype>(1, digits.size());
        const double cell = double(kWidth - 16) / double(count);
        for (qsizetype i = 0; i < digits.size(); ++i) {
            // digitValue gives -1 for a character that is no digit; its cell stays blank.
            const int d = digits.at(i).digitValue();
            if (d < 0 || d > 9)
                continue;
            p.save();
            // The transformations reach the points in reverse order: the glyph's centre (2, 3)
            // moves to the origin, then it is scaled, turned and moved to its cell. The first of
            // four digits is centred at x = 8 + 13 = 21.
            p.translate(8 + cell * double(i) + cell / 2, kHeight / 2.0 + random.bounded(-3, 4));
            p.rotate(random.bounded(-18, 19));
            // Scales of 4.2 to 5.1 make a glyph about 25 to 31 pixels high, which leaves room for
            // the tilt and shift within 44.
            const double scale = 4.2 + random.bounded(10) / 10.0;
            p.scale(scale, scale);
            p.translate(-2, -3);
            QPen pen(randomColor(random, 20, 110), 2.6 / scale, Qt::SolidLine, Qt::RoundCap,
                     Qt::RoundJoin);
            p.setPen(pen);
            for (const Stroke &stroke : glyphs()[size_t(d)]) {
                QPainterPath path(stroke.front());
                for (size_t k = 1; k < stroke.size(); ++k)
                    path.lineTo(stroke[k]);
                p.drawPath(path);
            }
            p.restore();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
