#include "devservice/TokenUnscrambler.h"

#include "Storage/Encryption.h"

namespace {

constexpr int kPartLength = 13;

QByteArray cyclicXor(QByteArray data, const QByteArray &key)
{
    if (key.isEmpty())
        return data;
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data.at(i) ^ key.at(i % key.size()));
    return data;
}

} // namespace

TokenUnscrambler::TokenUnscrambler(const QString &tokenKey, const QString &filler)
{
    setKeys(tokenKey, filler);
}

void TokenUnscrambler::setKeys(const QString &tokenKey, const QString &filler)
{
    m_key = tokenKey;
    m_filler = filler;
}

// The token ends in the filler scrambled with the random part and the random part scrambled
// with the key. Clients leave the filler unchecked; the service knows it and checks it.
bool TokenUnscrambler::carriesFiller(const QByteArray &compactToken) const
{
    const auto decoded =
        QByteArray::fromBase64Encoding(compactToken, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &whole = *decoded;
    if (!decoded || whole.size() <= 2 * kPartLength)
        return false;
    const QByteArray random = cyclicXor(whole.right(kPartLength), m_key.toUtf8());
    const QByteArray filler =
        cyclicXor(whole.mid(whole.size() - 2 * kPartLength, kPartLength), random);
    return filler == m_filler.toUtf8();
}

std::optional<QString> TokenUnscrambler::sessionId(const QString &token) const
{
    QByteArray compact = token.toLatin1();
    compact.replace('\r', QByteArray()).replace('\n', QByteArray());
    if (!carriesFiller(compact))
        return std::nullopt;
    const auto id = Encryption::decryptToken(QString::fromLatin1(compact), m_key);
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}
