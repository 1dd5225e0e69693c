// Draws the picture of a captcha: digits as jittered strokes on a noisy background, as PNG.
#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

class CaptchaImage
{
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 44;

    // digits: the text to draw ("0"-"9" only; other characters are left out).
    static QByteArray png(const QString &digits, QRandomGenerator &random);
};
