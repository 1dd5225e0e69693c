#include "Client/ConnectionIntent.h"

#include "Storage/Settings.h"

bool ConnectionIntent::wanted()
{
    return Settings::isOn(Settings::ConnectionWanted);
}

void ConnectionIntent::setWanted(bool wanted)
{
    // Read back on every call: only a change is written.
    if (ConnectionIntent::wanted() != wanted)
        Settings::setValue(Settings::ConnectionWanted, wanted);
}
