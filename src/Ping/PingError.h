// Why a pinger stopped or a packet could not be sent: an error domain and code, the name
// lookup's own failure code where there is one, and a text the user can act on.
#pragma once

#include <QString>

class PingError
{
public:
    enum Domain {
        NoDomain = 0,
        // Host resolution errors; the codes are the name-resolution codes below.
        HostDomain,
        // Operating-system errors; the code is the Linux errno value.
        PosixDomain,
    };

    // Codes of the host domain.
    enum HostCode {
        HostNotFound = 1,     // resolution gave no address of an allowed family
        HostLookupFailed = 2, // resolution failed; lookupFailureCode holds getaddrinfo's code
    };

    // Where the failure happened, so a caller can tell "no socket" from "no such host".
    enum Step {
        NoStep = 0,
        Resolution, // looking up the host name
        Socket,     // opening or binding the ICMP socket
        Send,       // handing a request to the socket
        Receive,    // reading from the socket
    };

    PingError() = default;
    PingError(Domain domain, int code, Step step, QString description, int lookupFailureCode = 0)
        : m_domain(domain), m_code(code), m_step(step), m_lookupFailureCode(lookupFailureCode),
          m_description(std::move(description))
    {}

    bool isNull() const { return m_domain == NoDomain; }
    Domain domain() const { return m_domain; }
    int code() const { return m_code; }
    Step step() const { return m_step; }
    // getaddrinfo's EAI_* code of a failed lookup, 0 otherwise.
    int lookupFailureCode() const { return m_lookupFailureCode; }
    QString description() const { return m_description; }

private:
    Domain m_domain = NoDomain;
    int m_code = 0;
    Step m_step = NoStep;
    int m_lookupFailureCode = 0;
    QString m_description;
};
