// The client's text codecs and its two scramblers: the session token sent to the service and
// the domain list hidden in the beacon files.
#pragma once

#include <QString>

#include <optional>

class Encryption
{
public:
    // MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
    static QString md5String(const QString &text);
    // Base64 of the text's UTF-8 bytes, in lines of 64 characters separated by CR LF.
    static QString base64WithLineBreaks(const QString &text);
    // Base64 of the text's UTF-8 bytes on one line (the beacon payload's form).
    static QString base64WithoutLineBreaks(const QString &text);
    // Strict Base64 (standard alphabet, padded, no line breaks) decoded and read as UTF-8.
    static std::optional<QString> base64ToString(const QString &base64);
    // Cyclic XOR of the text's UTF-8 bytes with the key's; nothing when the result is not
    // UTF-8 or the key is empty.
    static std::optional<QString> xorWithKey(const QString &text, const QString &key);
    // The text between the first and second start of the last pair of pattern matches.
    static std::optional<QString> getInsideString(const QString &pattern, const QString &text);
    // Pairs of hexadecimal digits (a leading single digit when the length is odd) as UTF-8.
    static std::optional<QString> convertHexStrToString(const QString &hex);
    // Hexadecimal digits (upper case, two per byte) of the text's UTF-8 bytes.
    static QString convertStringToHexStr(const QString &text);
    // True when every character is one of "0123456789" (also for an empty text).
    static bool validateNumber(const QString &text);
    // n characters drawn uniformly from "a".."z" and "0".."9".
    static QString randomAlphanumeric(int count);

    // The session token of a session id, scrambled with the token key of this process.
    static QString sessionToken(const QString &sessionId);
    static QString sessionToken(const QString &sessionId, const QString &tokenKey,
                                const QString &filler);
    // The session id inside a token (line breaks allowed anywhere), as the service reads it.
    static std::optional<QString> decryptToken(const QString &token);
    static std::optional<QString> decryptToken(const QString &token, const QString &tokenKey);

    // The clear text of a beacon payload, unscrambled with the discovery key of this process.
    static std::optional<QString> decryptBeaconPayload(const QString &payload);
    static std::optional<QString> decryptBeaconPayload(const QString &payload,
                                                       const QString &discoveryKey);
    // A beacon payload (no line breaks) that decryptBeaconPayload turns back into the clear text.
    static QString encryptPayload(const QString &clearText, const QString &discoveryKey,
                                  const QString &filler);

private:
    static QString scramble(const QString &clearText, const QString &key, const QString &filler,
                            bool lineBreaks);
    static std::optional<QString> unscramble(const QString &text, const QString &key,
                                             bool toleratesLineBreaks);
};
