#include "Client/ConnectionIntent.h"

#include "Storage/Settings.h"

bool ConnectionIntent::wanted()
{
    return Settings::isOn(Settings::ConnectionWanted);
}

bool ConnectionIntent::setWanted(bool wanted, QString *error)
{
    // Read back on every call: only a change is written.
    return ConnectionIntent::wanted() == wanted ||
           Settings::setValue(Settings::ConnectionWanted, wanted, error);
}
