// Turns service answers into typed records.
#include "Network/JsonRecord.h"

#include <QJsonDocument>
#include <QJsonParseError>

// Parses an answer body and hands over its top-level object after two checks: valid JSON first,
// then an object at the top. A body such as [1] passes the first and fails the second. object is
// written only on success, and error may be null.
bool JsonRecord::parseObject(const QByteArray &body, QJsonObject *object, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("The service's answer is not JSON (%1 at offset %2).")
                         .arg(parseError.errorString())
                         .arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("The service's answer is not a JSON object.");
        return false;
    }
    *object = document.object();
    return true;
}
