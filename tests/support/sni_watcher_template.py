'''A StatusNotifierWatcher for the tray's tests (python-dbusmock template): the tray host's
side of StatusNotifierItem, enough for Qt to choose its D-Bus tray icon. Its introspection
declares IsStatusNotifierHostRegistered (true), which is what Qt reads; items that register
are listed in RegisteredStatusNotifierItems and announced with StatusNotifierItemRegistered.
'''

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {
        'IsStatusNotifierHostRegistered': dbus.Boolean(True),
        'ProtocolVersion': dbus.Int32(0),
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    })
    mock.AddMethods(MAIN_IFACE, [
        # An item names its bus name (Qt does) or only its object path (others do).
        ('RegisterStatusNotifierItem', 's', '',
         'name = args[0] if not args[0].startswith("/") else sender + args[0]\n'
         'items = list(self.Get("%s", "RegisteredStatusNotifierItems"))\n'
         'items.append(name)\n'
         'self.Set("%s", "RegisteredStatusNotifierItems", dbus.Array(items, signature="s"))\n'
         'self.EmitSignal("%s", "StatusNotifierItemRegistered", "s", [name])'
         % (MAIN_IFACE, MAIN_IFACE, MAIN_IFACE)),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
