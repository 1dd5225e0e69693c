/*
 * Ties the controller to the "Main" storyboard and adds nothing else.
 */
#include "UI/Main/KRMainSplitViewController.h"

#include "Platform/Widgets/Storyboard.h"

KR_STORYBOARD_SCREEN("Main", KRMainSplitViewController)

KRMainSplitViewController::KRMainSplitViewController(QWidget *parent) : KRViewController(parent) {}
