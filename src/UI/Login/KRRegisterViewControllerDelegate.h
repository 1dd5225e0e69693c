// What the registration page asks of the screen that hosts it.
#pragma once

class KRRegisterViewControllerDelegate
{
public:
    virtual ~KRRegisterViewControllerDelegate() = default;
    // Shows the login page.
    virtual void jumpToLogin() = 0;
};
