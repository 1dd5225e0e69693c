/*
 * Provides the split view controller as a screen of the Main storyboard.
 */
#include "UI/Shell/KRMainSplitViewController.h"

#include "UI/Toolkit/Storyboard.h"

STORYBOARD_SCREEN("Main", KRMainSplitViewController)

KRMainSplitViewController::KRMainSplitViewController(QWidget *parent) : ViewController(parent) {}
