/*
 * Maps the problem of a login or registration result to a sentence for the terminal; a result
 * without a specific problem falls through to the message it carries.
 */
#include "app/cli/CliAccountText.h"

QString CliAccountText::of(const AccountResult &result)
{
    switch (result.problem) {
    case AccountResult::None:
        break;
    case AccountResult::BadUserName:
        return QStringLiteral("the user name must be a letter followed by 5 to 20 letters or "
                              "digits");
    case AccountResult::BadPassword:
    // Both password problems share one text, since the rule the user has to meet is the same.
    case AccountResult::BadPasswordFormat:
        return QStringLiteral("the password must be 6 to 30 characters long");
    case AccountResult::PasswordsDiffer:
        return QStringLiteral("the two passwords differ");
    case AccountResult::IncompleteAnswer:
        return QStringLiteral("the login answer lacks the session or the account data");
    case AccountResult::NotSaved:
        return QStringLiteral("the account data could not be saved: %1").arg(result.message);
    }
    return result.message;
}
