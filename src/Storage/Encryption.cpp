#include "Storage/Encryption.h"

#include "Platform/ServiceSettings.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {
constexpr int kRandomLength = 13;
constexpr int kBase64LineLength = 64;

// Reads bytes as UTF-8, keeping every byte (a leading BOM included); nothing when invalid.
std::optional<QString> fromUtf8Strict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}
} // namespace

QString Encryption::md5String(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString Encryption::base64WithLineBreaks(const QString &text)
{
    const QByteArray flat = text.toUtf8().toBase64();
    QByteArray lines;
    lines.reserve(flat.size() + flat.size() / kBase64LineLength * 2);
    for (qsizetype i = 0; i < flat.size(); i += kBase64LineLength) {
        if (i > 0)
            lines += "\r\n";
        lines += flat.mid(i, kBase64LineLength);
    }
    return QString::fromLatin1(lines);
}

QString Encryption::base64WithoutLineBreaks(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QString> Encryption::base64ToString(const QString &base64)
{
    // Strict: only the standard alphabet, padding to a multiple of four, nothing else.
    if (base64.size() % 4 != 0)
        return std::nullopt;
    for (const QChar c : base64) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                        (u >= u'0' && u <= u'9') || u == u'+' || u == u'/' || u == u'=';
        if (!ok)
            return std::nullopt;
    }
    const qsizetype firstPad = base64.indexOf(QLatin1Char('='));
    if (firstPad >= 0 && firstPad < base64.size() - 2)
        return std::nullopt;
    if (firstPad >= 0 && firstPad == base64.size() - 2 && base64.back() != QLatin1Char('='))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return fromUtf8Strict(*decoded);
}

std::optional<QString> Encryption::xorWithKey(const QString &text, const QString &key)
{
    const QByteArray k = key.toUtf8();
    if (k.isEmpty())
        return std::nullopt;
    QByteArray t = text.toUtf8();
    for (qsizetype i = 0; i < t.size(); ++i)
        t[i] = char(t[i] ^ k[i % k.size()]);
    return fromUtf8Strict(t);
}

std::optional<QString> Encryption::getInsideString(const QString &pattern, const QString &text)
{
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return std::nullopt;
    QList<qsizetype> starts;
    auto it = expression.globalMatch(text);
    while (it.hasNext())
        starts << it.next().capturedStart();
    if (starts.size() < 2)
        return std::nullopt;
    // Pairs (s0, s1), (s2, s3), ...: the last complete pair wins.
    const qsizetype pair = (starts.size() / 2 - 1) * 2;
    const qsizetype from = starts[pair] + 1;
    const qsizetype to = starts[pair + 1];
    return text.mid(from, qMax<qsizetype>(0, to - from));
}

std::optional<QString> Encryption::convertHexStrToString(const QString &hex)
{
    if (hex.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2 + 1);
    qsizetype i = 0;
    if (hex.size() % 2 == 1) {
        const int d = hexDigit(hex[0]);
        if (d < 0)
            return std::nullopt;
        bytes += char(d);
        i = 1;
    }
    for (; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
    }
    return fromUtf8Strict(bytes);
}

QString Encryption::convertStringToHexStr(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex()).toUpper();
}

bool Encryption::validateNumber(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    }
    return true;
}

QString Encryption::randomAlphanumeric(int count)
{
    static constexpr char16_t alphabet[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    text.reserve(qMax(0, count));
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        text += QChar(alphabet[random->bounded(36)]);
    return text;
}

QString Encryption::sessionToken(const QString &sessionId)
{
    const ServiceSettings &settings = ServiceSettings::current();
    return sessionToken(sessionId, settings.tokenKey, settings.filler);
}

QString Encryption::sessionToken(const QString &sessionId, const QString &tokenKey,
                                 const QString &filler)
{
    return scramble(sessionId, tokenKey, filler, true);
}

std::optional<QString> Encryption::decryptToken(const QString &token)
{
    return decryptToken(token, ServiceSettings::current().tokenKey);
}

std::optional<QString> Encryption::decryptToken(const QString &token, const QString &tokenKey)
{
    return unscramble(withoutLineBreaks(token), tokenKey, true);
}

std::optional<QString> Encryption::decryptBeaconPayload(const QString &payload)
{
    return decryptBeaconPayload(payload, ServiceSettings::current().discoveryKey);
}

std::optional<QString> Encryption::decryptBeaconPayload(const QString &payload,
                                                        const QString &discoveryKey)
{
    return unscramble(payload, discoveryKey, false);
}

QString Encryption::encryptPayload(const QString &clearText, const QString &discoveryKey,
                                   const QString &filler)
{
    return scramble(clearText, discoveryKey, filler, false);
}

QString Encryption::scramble(const QString &clearText, const QString &key, const QString &filler,
                             bool lineBreaks)
{
    const auto base64 = [lineBreaks](const QString &text) {
        return lineBreaks ? base64WithLineBreaks(text) : base64WithoutLineBreaks(text);
    };
    const QString r = randomAlphanumeric(kRandomLength);
    const QString k = md5String(filler + r + key);
    // ASCII in, ASCII out: with ASCII keys none of these XORs can fail.
    const QString a = xorWithKey(base64(clearText), k).value_or(QString());
    const QString b = xorWithKey(filler, r).value_or(QString());
    const QString c = xorWithKey(r, key).value_or(QString());
    return base64(a + b + c);
}

std::optional<QString> Encryption::unscramble(const QString &text, const QString &key,
                                              bool toleratesLineBreaks)
{
    const std::optional<QString> f = base64ToString(text);
    if (!f || f->size() < 2 * kRandomLength)
        return std::nullopt;
    const qsizetype bodyLength = f->size() - 2 * kRandomLength;
    const std::optional<QString> r = xorWithKey(f->right(kRandomLength), key);
    if (!r)
        return std::nullopt;
    const std::optional<QString> p = xorWithKey(f->mid(bodyLength, kRandomLength), *r);
    if (!p)
        return std::nullopt;
    const QString k = md5String(*p + *r + key);
    const std::optional<QString> x = xorWithKey(f->left(bodyLength), k);
    if (!x)
        return std::nullopt;
    return base64ToString(toleratesLineBreaks ? withoutLineBreaks(*x) : *x);
}
