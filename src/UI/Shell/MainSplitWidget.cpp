/*
 * Ties the split's item holder to the "Main" storyboard name.
 */
#include "UI/Shell/MainSplitWidget.h"

#include "UI/Toolkit/Storyboard.h"

STORYBOARD_SCREEN("Main", MainSplitWidget)

MainSplitWidget::MainSplitWidget(QWidget *parent) : ViewController(parent) {}
