/*
 * Decides whether the headers of a request were signed with the shared key. verify tests in a
 * fixed order: the presence of the headers, their constant values, the form of the union id and
 * the timestamp, the distance from the clock, the guest or session form, and last the MD5 over the
 * text from signatureText. The first test that fails ends the check through refuse, so a verdict
 * names a single reason.
 */
#include "devservice/SignatureVerifier.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Fields whose values every client of this service sends unchanged.
const QList<QPair<QByteArray, QByteArray>> &fixedValues()
{
    static const QList<QPair<QByteArray, QByteArray>> values{{"qs-auth-name", "ov"},
                                                             {"qs-platform", "ios"},
                                                             {"qs-version", "1.0"},
                                                             {"qs-oem", "orvanedaili"},
                                                             {"qs-language", "cn"}};
    return values;
}

const QList<QByteArray> &sessionFields()
{
    static const QList<QByteArray> fields{"qs-session-id", "qs-uid", "qs-username"};
    return fields;
}

SignatureVerifier::Verdict refuse(const QString &code, const QString &msg)
{
    SignatureVerifier::Verdict v;
    v.code = code;
    v.msg = msg;
    return v;
}

bool isLowerHex32(const QByteArray &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re.match(QString::fromLatin1(text)).hasMatch();
}

} // namespace

SignatureVerifier::SignatureVerifier(const QString &signingKey, int windowSeconds)
    : m_key(signingKey), m_window(windowSeconds)
{}

// One list decides both which headers must be present and which are signed, so a name added here
// also changes the text that clients have to sign.
const QList<QByteArray> &SignatureVerifier::headerNames()
{
    static const QList<QByteArray> names{
        "qs-auth-name", "qs-platform", "qs-version",   "qs-union-id", "qs-oem", "qs-session-id",
        "qs-uid",       "qs-username", "qs-timestamp", "qs-language", "qs-sign"};
    return names;
}

QByteArray SignatureVerifier::signatureText(const QHash<QByteArray, QByteArray> &headers,
                                            bool sessionForm, const QString &key)
{
    QList<QByteArray> names;
    for (const QByteArray &name : headerNames()) {
        if (name == "qs-sign")
            continue;
        // In the guest form the session names drop out altogether. Leaving them in as "qs-uid="
        // with an empty value would give a different hash.
        if (!sessionForm && sessionFields().contains(name))
            continue;
        names << name;
    }
    // headerNames is not in this order: the sort moves qs-language, for instance, between
    // qs-auth-name and qs-oem.
    std::sort(names.begin(), names.end());
    QList<QByteArray> pairs;
    for (const QByteArray &name : names)
        pairs << name + '=' + headers.value(name);
    // No "&" stands before the key: with the key "k" the text ends in "qs-version=1.0k".
    return pairs.join('&') + key.toUtf8();
}

SignatureVerifier::Verdict SignatureVerifier::verify(const QHash<QByteArray, QByteArray> &headers,
                                                     qint64 now) const
{
    // Presence is tested first because value() gives an empty array for an absent name too. A
    // guest request must still send the session headers, with empty values.
    for (const QByteArray &name : headerNames())
        if (!headers.contains(name))
            return refuse(QStringLiteral("header_missing"),
                          QStringLiteral("请求头缺少 %1").arg(QString::fromLatin1(name)));
    for (const auto &fixed : fixedValues())
        if (headers.value(fixed.first) != fixed.second)
            return refuse(
                QStringLiteral("header_invalid"),
                QStringLiteral("请求头 %1 的值不正确").arg(QString::fromLatin1(fixed.first)));
    if (!isLowerHex32(headers.value("qs-union-id")))
        return refuse(QStringLiteral("header_invalid"),
                      QStringLiteral("请求头 qs-union-id 的值不正确"));

    const QByteArray stamp = headers.value("qs-timestamp");
    static const QRegularExpression tenDigits(QStringLiteral("^[0-9]{10}$"));
    if (!tenDigits.match(QString::fromLatin1(stamp)).hasMatch())
        return refuse(QStringLiteral("header_invalid"),
                      QStringLiteral("请求头 qs-timestamp 的值不正确"));
    // Both directions count and the limit itself passes: with a window of 300 and now at
    // 1700000000, stamps from 1699999700 to 1700000300 are accepted.
    if (qAbs(stamp.toLongLong() - now) > m_window)
        return refuse(QStringLiteral("timestamp"),
                      QStringLiteral("请求时间与服务器时间相差过大，请校准系统时间"));

    // The session form is chosen by the session id; a guest request carries no account fields.
    const bool sessionForm = !headers.value("qs-session-id").isEmpty();
    if (!sessionForm &&
        (!headers.value("qs-uid").isEmpty() || !headers.value("qs-username").isEmpty()))
        return refuse(QStringLiteral("header_invalid"),
                      QStringLiteral("未登录的请求不应携带 qs-uid 或 qs-username"));

    // toHex writes lower-case digits, so a signature sent in upper case does not match.
    const QByteArray expected = QCryptographicHash::hash(signatureText(headers, sessionForm, m_key),
                                                         QCryptographicHash::Md5)
                                    .toHex();
    if (headers.value("qs-sign") != expected)
        return refuse(QStringLiteral("sign"), QStringLiteral("请求签名错误"));

    Verdict v;
    v.accepted = true;
    v.sessionForm = sessionForm;
    // These are empty for a guest. For a session they are what the client signed; no session is
    // looked up here.
    v.sessionId = QString::fromUtf8(headers.value("qs-session-id"));
    v.uid = QString::fromUtf8(headers.value("qs-uid"));
    v.username = QString::fromUtf8(headers.value("qs-username"));
    return v;
}
