#include "UI/Shell/KRMainSplitViewController.h"

#include "UI/Toolkit/Storyboard.h"

KR_STORYBOARD_SCREEN("Main", KRMainSplitViewController)

KRMainSplitViewController::KRMainSplitViewController(QWidget *parent) : KRViewController(parent) {}
