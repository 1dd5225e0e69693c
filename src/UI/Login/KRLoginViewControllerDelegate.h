// What the login page asks of the screen that hosts it.
#pragma once

class KRLoginViewControllerDelegate
{
public:
    virtual ~KRLoginViewControllerDelegate() = default;
    // Shows the registration page.
    virtual void jumpToRegister() = 0;
};
