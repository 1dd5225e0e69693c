// Receiver of a line row's feedback press: the line browser, which opens the complaint form.
#pragma once

#include <QModelIndex>

class LineFeedbackListener
{
public:
    virtual ~LineFeedbackListener() = default;
    // The feedback button of the row at cell was pressed.
    virtual void feedbackPressed(const QModelIndex &cell) = 0;
};
