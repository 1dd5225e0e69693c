#include "UI/Purchase/PriceText.h"

#include <cmath>

QString PriceText::ofAmount(double yuan)
{
    // Fen are the smallest unit; rounding to them hides the float noise of "0.1" and the like.
    const double fen = std::round(yuan * 100.0);
    QString digits = QString::number(fen / 100.0, 'f', 2);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.endsWith(QLatin1Char('.')))
        digits.chop(1);
    if (digits == QLatin1String("-0"))
        digits = QStringLiteral("0");
    return QStringLiteral("¥") + digits;
}

QString PriceText::ofText(const QString &price)
{
    bool ok = false;
    const double value = price.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return price;
    return ofAmount(value);
}
