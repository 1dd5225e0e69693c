// Receiver of a line row's feedback press: the line browser, which opens the complaint form.
#pragma once

#include <QModelIndex>

class KRConnectLineTableViewCellDelegate
{
public:
    virtual ~KRConnectLineTableViewCellDelegate() = default;
    // The feedback button of the row at cell was pressed.
    virtual void makeCompletionWithCell(const QModelIndex &cell) = 0;
};
