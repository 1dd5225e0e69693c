// Ends the session on the service and here: the clear-session call, then the local steps the
// menu and the log-out confirmation share.
#pragma once

#include <functional>

class KRLogout
{
public:
    // Sends "api/client/clear_session"; done runs only when the service agreed. Without a
    // session there is nothing to clear on the service, and done runs at once.
    static void clearSession(std::function<void()> done);
    static void stopTunnel();
    // The session is gone; the account data of the last login stays.
    static void forgetSession();
    // The service forgot the session: back to the login window, which keeps the user name
    // and says why; the tunnel of the account stops. Nothing when already logged out.
    static void returnAfterSessionExpired();
};
