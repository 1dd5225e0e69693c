// How every screen writes an amount of money: "¥" and the yuan, with up to two decimals and
// none when the amount is whole ("¥29", "¥28.5").
#pragma once

#include <QString>

class PriceText
{
public:
    static QString ofAmount(double yuan);
    // A price as the service writes it ("30", "29.50"); text that is no number stays as it is.
    static QString ofText(const QString &price);
};
