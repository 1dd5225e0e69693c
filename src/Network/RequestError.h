// Why a service request produced no answer record: the exchange failed, or the body could not
// be decoded into the record the operation answers with.
#pragma once

#include <QNetworkReply>
#include <QString>

struct RequestError
{
    enum Kind {
        Transport, // no connection, time-out, HTTP error status
        Decoding,  // the body is not a JSON object
    };

    Kind kind = Transport;
    QString description; // fit to show the user
    int httpStatus = 0;  // 0 when no answer came
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;

    // The text the standard notice shows.
    const QString &localizedDescription() const { return description; }
};
