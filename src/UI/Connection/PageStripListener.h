// Receiver of the page strip's selections.
#pragma once

class PageStripListener
{
public:
    virtual ~PageStripListener() = default;
    // The page (counted from 1) the strip has just selected, by a click or by a caller.
    virtual void pageSelected(int index) = 0;
};
