'''NetworkManager with strongSwan VPN connections, for the client's backend tests.

Loads python-dbusmock's stock NetworkManager template and adds what a VPN client meets on a
real system: the AgentManager that secret agents register with, the
org.freedesktop.NetworkManager.VPN.Connection interface on active VPN connections, the VPN
states stepped through on activate and deactivate (asking the registered agent for the
secrets on the way, as NetworkManager does), Update replacing the whole profile, and the
errors NetworkManager answers with (unknown UUID, plugin missing, connection not active, no
connection under the VPN).

Signals come in NetworkManager's own order: for every transition the active connection's
StateChanged(state, reason) first, then the VPN's VpnStateChanged(state, reason), with the
reasons real NetworkManager 1.42 and the strongSwan plugin give (a refused login: 0 while
connecting; a refused configuration: 8). SetVpnSignalFirst(True) sends the other order.

Extra mock methods (interface org.freedesktop.DBus.Mock on /org/freedesktop) let a test look
at what was stored and received, and act as the VPN server or the system would.
'''

import dbus
from gi.repository import GLib

import dbusmock
from dbusmock import MOCK_IFACE
from dbusmock.templates import networkmanager as stock

# pylint: disable=wildcard-import,unused-wildcard-import
from dbusmock.templates.networkmanager import *  # noqa: F401,F403

BUS_NAME = stock.BUS_NAME
MAIN_OBJ = stock.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MANAGER_OBJ = stock.MANAGER_OBJ
MANAGER_IFACE = stock.MANAGER_IFACE
SETTINGS_OBJ = stock.SETTINGS_OBJ
SETTINGS_IFACE = stock.SETTINGS_IFACE
ACTIVE_IFACE = stock.ACTIVE_CONNECTION_IFACE
VPN_IFACE = 'org.freedesktop.NetworkManager.VPN.Connection'
AGENT_MANAGER_OBJ = '/org/freedesktop/NetworkManager/AgentManager'
AGENT_MANAGER_IFACE = 'org.freedesktop.NetworkManager.AgentManager'
AGENT_OBJ = '/org/freedesktop/NetworkManager/SecretAgent'
AGENT_IFACE = 'org.freedesktop.NetworkManager.SecretAgent'
STRONGSWAN = 'org.freedesktop.NetworkManager.strongswan'

# NMVpnConnectionState, NMActiveConnectionState and the reasons used here.
VPN_PREPARE, VPN_NEED_AUTH, VPN_CONNECT, VPN_IP_CONFIG_GET, VPN_ACTIVATED, VPN_FAILED, \
    VPN_DISCONNECTED = range(1, 8)
AC_ACTIVATING, AC_ACTIVATED, AC_DEACTIVATING, AC_DEACTIVATED = range(1, 5)
REASON_UNKNOWN = 0
REASON_NONE = 1
REASON_USER_DISCONNECTED = 2
REASON_SERVICE_STOPPED = 4
REASON_SERVICE_START_FAILED = 8
REASON_NO_SECRETS = 9

STEP_MS = 20

# State of the mock beyond its D-Bus objects.
state = {
    'agents': {},            # unique bus name -> identifier
    'plugins': {STRONGSWAN},  # installed VPN service types
    'expected_password': None,
    'vpn_signal_first': False,  # True: VpnStateChanged before StateChanged (not NM's order)
    'base_connection': True,  # a network connection is active for a VPN to start from
    'plugin_refuses': False,  # the plugin refuses the profile's configuration
    'received': {},          # active path -> secrets the agent handed over
    'activations': 0,
}


def _manager():
    return dbusmock.get_object(MANAGER_OBJ)


def _set_active_state(ac, value, reason):
    ac.Set(ACTIVE_IFACE, 'State', dbus.UInt32(value))
    ac.EmitSignal(ACTIVE_IFACE, 'StateChanged', 'uu', [dbus.UInt32(value), dbus.UInt32(reason)])


def _set_vpn_state(ac, value, reason):
    ac.Set(VPN_IFACE, 'VpnState', dbus.UInt32(value))
    ac.EmitSignal(VPN_IFACE, 'VpnStateChanged', 'uu', [dbus.UInt32(value), dbus.UInt32(reason)])


def _remove_active(path):
    nm = _manager()
    active = nm.Get(MANAGER_IFACE, 'ActiveConnections')
    if path in active:
        active.remove(dbus.ObjectPath(path))
        nm.SetProperty(MANAGER_OBJ, MANAGER_IFACE, 'ActiveConnections', active)
    if path in dbusmock.get_objects():
        nm.object_manager_emit_removed(path)
        nm.RemoveObject(path)


def _set_states(ac, active, vpn, reason):
    '''One transition: both states change, the signals in NetworkManager's order.'''
    steps = [lambda: _set_active_state(ac, active, reason),
             lambda: _set_vpn_state(ac, vpn, reason)]
    if state['vpn_signal_first']:
        steps.reverse()
    for step in steps:
        step()


def _end(path, vpn_state, reason):
    '''The tunnel is gone: last VPN state, the active connection deactivated and removed.'''
    if path not in dbusmock.get_objects():
        return
    _set_states(dbusmock.get_object(path), AC_DEACTIVATED, vpn_state, reason)
    _remove_active(path)


def _later(fn, *args):
    def run():
        fn(*args)
        return False
    GLib.timeout_add(STEP_MS, run)


def _still_there(path):
    return path in dbusmock.get_objects()


def _connect_with(path, secrets):
    if not _still_there(path):
        return
    state['received'][path] = dict(secrets)
    expected = state['expected_password']
    if 'password' not in secrets or not secrets['password']:
        _end(path, VPN_FAILED, REASON_NO_SECRETS)
        return
    if state['plugin_refuses']:
        # charon-nm answers Connect with an error ("Pre-shared key is too short."): reason 8.
        _end(path, VPN_FAILED, REASON_SERVICE_START_FAILED)
        return
    if expected is not None and secrets['password'] != expected:
        # The plugin reports a refused login without a reason, while connecting.
        ac = dbusmock.get_object(path)
        _set_vpn_state(ac, VPN_CONNECT, REASON_NONE)
        _later(_end, path, VPN_FAILED, REASON_UNKNOWN)
        return
    ac = dbusmock.get_object(path)
    _set_vpn_state(ac, VPN_CONNECT, REASON_NONE)

    def ip_config():
        if _still_there(path):
            _set_vpn_state(dbusmock.get_object(path), VPN_IP_CONFIG_GET, REASON_NONE)
            _later(activated)

    def activated():
        if _still_there(path):
            _set_states(dbusmock.get_object(path), AC_ACTIVATED, VPN_ACTIVATED, REASON_NONE)

    _later(ip_config)


def _ask_agent(path, conn_path):
    '''NEED_AUTH: ask the registered agents, in turn, for the "vpn" secrets of the profile.'''
    if not _still_there(path):
        return
    ac = dbusmock.get_object(path)
    _set_vpn_state(ac, VPN_NEED_AUTH, REASON_NONE)
    conn = dbusmock.get_object(conn_path)
    settings = conn.ConnectionGetSettings(conn)
    agents = list(state['agents'].keys())

    def try_next():
        if not agents:
            _end(path, VPN_FAILED, REASON_NO_SECRETS)
            return
        agent = agents.pop(0)
        proxy = ac.connection.get_object(agent, AGENT_OBJ, introspect=False)

        def reply(answer):
            secrets = answer.get('vpn', {}).get('secrets', {})
            _connect_with(path, {str(k): str(v) for k, v in secrets.items()})

        def error(_err):
            try_next()

        proxy.GetSecrets(dbus.Dictionary(settings, signature='sa{sv}'), dbus.ObjectPath(conn_path),
                         'vpn', dbus.Array([], signature='s'), dbus.UInt32(1),
                         dbus_interface=AGENT_IFACE, reply_handler=reply, error_handler=error,
                         timeout=10)

    try_next()


def activate_vpn(self, conn, dev, specific):
    '''ActivateConnection: a VPN profile steps through its states; others as the stock one.'''
    conn_obj = dbusmock.get_object(conn) if conn in dbusmock.get_objects() else None
    if conn_obj is None or not hasattr(conn_obj, 'settings'):
        raise dbus.exceptions.DBusException(f'Connection {conn} does not exist',
                                            name=MANAGER_IFACE + '.UnknownConnection')
    settings = conn_obj.settings
    if settings['connection']['type'] != 'vpn':
        return stock.activate_connection(self, conn, dev, specific)
    service = str(settings.get('vpn', {}).get('service-type', ''))
    if not state['base_connection']:
        raise dbus.exceptions.DBusException('Could not find source connection.',
                                            name=MANAGER_IFACE + '.UnknownConnection')
    if service not in state['plugins']:
        raise dbus.exceptions.DBusException(f"The VPN service '{service}' was not installed.",
                                            name=MANAGER_IFACE + '.ConnectionNotAvailable')
    for ac_path in self.Get(MANAGER_IFACE, 'ActiveConnections'):
        ac = dbusmock.get_object(ac_path)
        if ac.Get(ACTIVE_IFACE, 'Connection') == conn and \
                ac.Get(ACTIVE_IFACE, 'State') in (AC_ACTIVATING, AC_ACTIVATED):
            return ac_path  # already up or on its way

    state['activations'] += 1
    name = str(100 + state['activations'])
    path = stock.AddActiveConnection(self, [], conn, '/', name, dbus.UInt32(AC_ACTIVATING))
    ac = dbusmock.get_object(path)
    ac.AddProperties(VPN_IFACE, {'VpnState': dbus.UInt32(VPN_PREPARE), 'Banner': ''})

    def prepare():
        if _still_there(path):
            _set_vpn_state(dbusmock.get_object(path), VPN_PREPARE, REASON_NONE)
            _later(_ask_agent, path, str(conn))

    _later(prepare)
    return dbus.ObjectPath(path)


def deactivate_vpn(self, active_path):
    if active_path not in self.Get(MANAGER_IFACE, 'ActiveConnections'):
        raise dbus.exceptions.DBusException('The connection was not active.',
                                            name=MANAGER_IFACE + '.ConnectionNotActive')
    ac = dbusmock.get_object(active_path)
    if not ac.Get(ACTIVE_IFACE, 'Vpn'):
        stock.deactivate_connection(self, active_path)
        return
    _set_active_state(ac, AC_DEACTIVATING, REASON_USER_DISCONNECTED)
    _later(_end, str(active_path), VPN_DISCONNECTED, REASON_USER_DISCONNECTED)


def replace_settings(self, settings):
    '''Settings.Connection.Update: NetworkManager replaces the whole profile.'''
    if self.connection_path not in dbusmock.get_object(SETTINGS_OBJ).ListConnections():
        raise dbus.exceptions.DBusException(f'Connection {self.connection_path} does not exist',
                                            name=SETTINGS_IFACE + '.InvalidConnection')
    uuid = self.settings['connection']['uuid']
    self.settings = settings
    self.settings.setdefault('connection', {})['uuid'] = uuid
    self.EmitSignal(stock.CSETTINGS_IFACE, 'Updated', '', [])


@dbus.service.method(SETTINGS_IFACE, in_signature='a{sa{sv}}', out_signature='o')
def SettingsAddConnection(self, connection_settings):
    settings_obj = dbusmock.get_object(SETTINGS_OBJ)
    new_uuid = connection_settings.get('connection', {}).get('uuid')
    for path in settings_obj.ListConnections():
        if new_uuid and dbusmock.get_object(path).settings['connection']['uuid'] == new_uuid:
            raise dbus.exceptions.DBusException('A connection with this UUID already exists.',
                                                name=SETTINGS_IFACE + '.UuidExists')
    path = stock.SettingsAddConnection(self, connection_settings)
    dbusmock.get_object(path).ConnectionUpdate = replace_settings
    return path


@dbus.service.method(SETTINGS_IFACE, in_signature='s', out_signature='o')
def SettingsGetConnectionByUuid(self, conn_uuid):
    for path in dbusmock.get_object(SETTINGS_OBJ).ListConnections():
        if dbusmock.get_object(path).settings['connection']['uuid'] == conn_uuid:
            return path
    raise dbus.exceptions.DBusException(f'No connection with the UUID {conn_uuid} was found.',
                                        name=SETTINGS_IFACE + '.InvalidConnection')


@dbus.service.method(AGENT_MANAGER_IFACE, in_signature='s', out_signature='', sender_keyword='sender')
def AgentRegister(_self, identifier, sender=None):
    state['agents'][sender] = str(identifier)


@dbus.service.method(AGENT_MANAGER_IFACE, in_signature='su', out_signature='', sender_keyword='sender')
def AgentRegisterWithCapabilities(_self, identifier, _capabilities, sender=None):
    state['agents'][sender] = str(identifier)


@dbus.service.method(AGENT_MANAGER_IFACE, in_signature='', out_signature='', sender_keyword='sender')
def AgentUnregister(_self, sender=None):
    if sender not in state['agents']:
        raise dbus.exceptions.DBusException('Caller is not registered as an Agent',
                                            name=AGENT_MANAGER_IFACE + '.NotRegistered')
    del state['agents'][sender]


def _forget_agent(name, old_owner, new_owner):
    if name and name.startswith(':') and old_owner and not new_owner:
        state['agents'].pop(str(name), None)


def load(mock, parameters):
    stock.load(mock, parameters)
    nm = dbusmock.get_object(MANAGER_OBJ)
    nm.activate_connection = activate_vpn
    nm.deactivate_connection = deactivate_vpn

    mock.AddObject(AGENT_MANAGER_OBJ, AGENT_MANAGER_IFACE, {}, [])
    agent_manager = dbusmock.get_object(AGENT_MANAGER_OBJ)
    for name, fn in (('Register', AgentRegister),
                     ('RegisterWithCapabilities', AgentRegisterWithCapabilities),
                     ('Unregister', AgentUnregister)):
        fn = dbusmock.mockobject.loggedmethod(agent_manager, fn)
        agent_manager.methods.setdefault(AGENT_MANAGER_IFACE, {})[name] = (
            fn._dbus_in_signature, fn._dbus_out_signature, '', fn)  # pylint: disable=protected-access
    mock.object_manager_emit_added(AGENT_MANAGER_OBJ)
    mock.connection.add_signal_receiver(_forget_agent, signal_name='NameOwnerChanged',
                                        dbus_interface='org.freedesktop.DBus',
                                        path='/org/freedesktop/DBus')


def _connection_by_id(conn_id):
    for path in dbusmock.get_object(SETTINGS_OBJ).ListConnections():
        if dbusmock.get_object(path).settings['connection']['id'] == conn_id:
            return dbusmock.get_object(path)
    raise dbus.exceptions.DBusException(f'no connection named {conn_id}',
                                        name='org.freedesktop.DBus.Mock.NameError')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def StoredConnectionIds(_self):
    '''The names of all stored profiles.'''
    return [str(dbusmock.get_object(p).settings['connection']['id'])
            for p in dbusmock.get_object(SETTINGS_OBJ).ListConnections()]


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='a{sa{sv}}')
def StoredSettings(_self, conn_id):
    '''Everything NetworkManager would write to disk for a profile, secrets included.'''
    return _connection_by_id(conn_id).settings


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a{ss}')
def ReceivedSecrets(_self):
    '''The secrets the agent handed over at the last activation.'''
    if not state['received']:
        return dbus.Dictionary({}, signature='ss')
    last = sorted(state['received'].keys())[-1]
    return dbus.Dictionary(state['received'][last], signature='ss')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def RegisteredAgents(_self):
    '''The identifiers of the registered secret agents.'''
    return list(state['agents'].values())


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def RegisteredAgentOwners(_self):
    '''The unique bus names of the registered secret agents.'''
    return list(state['agents'].keys())


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetStrongswanPluginInstalled(_self, installed):
    if installed:
        state['plugins'].add(STRONGSWAN)
    else:
        state['plugins'].discard(STRONGSWAN)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def SetServerPassword(_self, password):
    '''The password the VPN server accepts; empty: any.'''
    state['expected_password'] = str(password) if password else None


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def Activations(_self):
    '''How many VPN activations were begun.'''
    return dbus.UInt32(state['activations'])


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetVpnSignalFirst(_self, first):
    '''True: each VPN state change is signalled before the active connection's.'''
    state['vpn_signal_first'] = bool(first)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetBaseConnection(_self, present):
    '''False: no network connection is active, so a VPN has nothing to start from.'''
    state['base_connection'] = bool(present)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetPluginRefusesConfiguration(_self, refuses):
    state['plugin_refuses'] = bool(refuses)


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def DropVpnConnections(_self, reason):
    '''The server or the plugin ends every VPN tunnel with the given reason.'''
    for path in list(_manager().Get(MANAGER_IFACE, 'ActiveConnections')):
        if dbusmock.get_object(path).Get(ACTIVE_IFACE, 'Vpn'):
            _end(str(path), VPN_FAILED if reason != REASON_SERVICE_STOPPED else VPN_DISCONNECTED,
                 reason)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def Vanish(self):
    '''NetworkManager leaves the bus (stopped or crashed); what it had set up stays as it is.
    The mock stays reachable by its unique name for Reappear.'''
    state['agents'].clear()
    self.connection.release_name(BUS_NAME)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def Reappear(self):
    '''NetworkManager is back on the bus, with the profiles it had stored.'''
    self.connection.request_name(BUS_NAME, dbus.bus.NAME_FLAG_REPLACE_EXISTING)
