// Ends the session on the service, and the login here when the service forgot it first; the
// local steps (tunnel down, session gone) are the account client's endLogin.
#pragma once

#include <functional>

class Logout
{
public:
    // Sends "api/client/clear_session"; done runs only when the service agreed. Without a
    // session there is nothing to clear on the service, and done runs at once.
    static void clearSession(std::function<void()> done);
    // The service forgot the session: back to the login window, which keeps the user name
    // and says why; the tunnel of the account stops. Nothing when already logged out.
    static void returnAfterSessionExpired();
};
