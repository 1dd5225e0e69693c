#include "Client/ConnectionIntent.h"

#include "Storage/UserDefaults.h"

#include <QString>

namespace {
const QString Key = QStringLiteral("Connection/Wanted");
} // namespace

bool ConnectionIntent::wanted()
{
    return UserDefaults::value(Key, false).toBool();
}

void ConnectionIntent::setWanted(bool wanted)
{
    // Read back on every call: only a change is written.
    if (ConnectionIntent::wanted() != wanted)
        UserDefaults::setValue(Key, wanted);
}
