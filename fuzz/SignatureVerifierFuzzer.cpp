// The reference service's check of the signed "qs-" headers and of session tokens: any header
// set is judged without harm, a request signed with the key is never refused for its
// signature, and a token is read back only with the filler it was made with.
#include "FuzzInput.h"

#include "Storage/Encryption.h"
#include "devservice/SignatureVerifier.h"
#include "devservice/TokenUnscrambler.h"

#include <QCryptographicHash>

namespace {

constexpr qint64 kNow = 1766000000;
const QString kKey = QStringLiteral("signing-key-0123");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    // One header value per line, in the order of the names; a missing line leaves the
    // header out.
    QHash<QByteArray, QByteArray> headers;
    for (const QByteArray &name : SignatureVerifier::headerNames()) {
        if (input.atEnd())
            break;
        headers.insert(name, input.field());
    }

    const SignatureVerifier verifier(kKey);
    const SignatureVerifier::Verdict verdict = verifier.verify(headers, kNow);
    FUZZ_EXPECT(verdict.accepted == verdict.code.isEmpty());

    if (flags & 1 && headers.contains("qs-sign")) {
        const bool sessionForm = !headers.value("qs-session-id").isEmpty();
        headers.insert("qs-sign", QCryptographicHash::hash(
                                      SignatureVerifier::signatureText(headers, sessionForm, kKey),
                                      QCryptographicHash::Md5)
                                      .toHex());
        const SignatureVerifier::Verdict signedVerdict = verifier.verify(headers, kNow);
        FUZZ_EXPECT(signedVerdict.code != QStringLiteral("sign"));
        FUZZ_EXPECT(!signedVerdict.accepted || signedVerdict.sessionForm == sessionForm);
    }

    // The session token of the account check, as a client may send anything in its place.
    const QString tokenKey = QStringLiteral("tokenkey12345");
    const QString filler = QStringLiteral("fillerfiller1");
    const TokenUnscrambler unscrambler(tokenKey, filler);
    const QString text = QString::fromUtf8(input.rest());
    if (const std::optional<QString> id = unscrambler.sessionId(text))
        FUZZ_EXPECT(!id->isEmpty());
    // The same text as a session id: the token a client makes of it reads back as it was.
    if (!text.isEmpty()) {
        const QString token = Encryption::sessionToken(text, tokenKey, filler);
        FUZZ_EXPECT(unscrambler.sessionId(token) == text);
        FUZZ_EXPECT(!TokenUnscrambler(tokenKey, QStringLiteral("otherfiller12")).sessionId(token));
    }
    return 0;
}
