// The names of the notifications the screens exchange on the default centre.
#pragma once

#include <QString>

namespace NotificationNames {
inline const QString ShowRightMainView = QStringLiteral("ShowRightMainView");
inline const QString HideRightMainView = QStringLiteral("HideRightMainView");
inline const QString IPShowRightMainView = QStringLiteral("IPShowRightMainView");
inline const QString ShowRightSettingView = QStringLiteral("ShowRightSettingView");
// user info "index": the pane index as a decimal string, "0" to "3"
inline const QString ShowRightSplitView = QStringLiteral("ShowRightSplitView");
// user info "info": the message text
inline const QString ShowHubMsg = QStringLiteral("ShowHubMsg");
inline const QString LoginShowHubMsg = QStringLiteral("LoginShowHubMsg");
inline const QString JumpToBindPhone = QStringLiteral("JumpToBindPhone");
inline const QString JudgeShowAlert = QStringLiteral("JudgeShowAlert");
// user info "info": the section index as a number
inline const QString ChoseLeftView = QStringLiteral("ChoseLeftView");
// user info "info": "1" or "0"
inline const QString ISSuper = QStringLiteral("ISSuper");
// user info "info": a Package
inline const QString PackageInfoNoti = QStringLiteral("PackageInfoNoti");
} // namespace NotificationNames
