// The service's word on whether the account may connect now ("api/account/chk_account_enable"):
// asked before every tunnel of the account-bound profile comes up, through the path in use
// (the current tunnel during a change of line).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class AccountCheck : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Allowed,        // code "1" with s_vip: the tunnel may come up
        NotVip,         // code "1" without s_vip, or without a result
        SessionExpired, // code "timeout": the login has to be made again
        Refused,        // another code, or the service's refusal; detail is its message
        NoAnswer,       // no usable answer (none, an error status, not the check's); detail why
    };
    Q_ENUM(Outcome)

    using Done = std::function<void(Outcome outcome, const QString &detail)>;

    using QObject::QObject;

    // Asks the service; done runs once with its answer, unless cancel() came first.
    void ask(Done done);
    // The answer of a question asked before no longer counts.
    void cancel() { ++m_generation; }

private:
    quint64 m_generation = 0;
};
