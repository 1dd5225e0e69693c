// Receiver of the page strip's selections.
#pragma once

class OVPagesControllerViewDelegate
{
public:
    virtual ~OVPagesControllerViewDelegate() = default;
    // The page (counted from 1) the strip has just selected, by a click or by a caller.
    virtual void selectPageIndexWithIndex(int index) = 0;
};
