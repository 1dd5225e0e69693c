'''polkit for the firewall helper's tests.

Loads python-dbusmock's stock polkitd template (every action denied until SetAllowed names it)
and adds what a real polkit does with a check it cannot answer yet: the check waits while an
authentication dialog is up (SimulateHangActions names the actions whose dialog nobody
answers), and CancelCheckAuthorization ends it with polkit's Cancelled error.

Extra mock methods (interface org.freedesktop.DBus.Mock) let a test count what arrived:
Checks() the checks received as (action, flags, cancellation id), Cancelled() the ids that
were cancelled, Waiting() how many checks wait for an answer.
'''

import dbus

from dbusmock import MOCK_IFACE
from dbusmock.templates import polkitd as stock

# pylint: disable=wildcard-import,unused-wildcard-import
from dbusmock.templates.polkitd import *  # noqa: F401,F403

BUS_NAME = stock.BUS_NAME
MAIN_OBJ = stock.MAIN_OBJ
MAIN_IFACE = stock.MAIN_IFACE
SYSTEM_BUS = True


def load(mock, parameters):
    stock.load(mock, parameters)
    mock.checks = []
    mock.cancelled = []
    mock.waiting = {}


@dbus.service.method(MAIN_IFACE, in_signature='(sa{sv})sa{ss}us', out_signature='(bba{ss})',
                     async_callbacks=('ok_cb', 'err_cb'))
def CheckAuthorization(self, _subject, action_id, _details, flags, cancellation_id, ok_cb,
                       err_cb):
    self.checks.append((action_id, dbus.UInt32(flags), cancellation_id))
    allowed = action_id in self.allowed or self.allow_unknown
    if action_id in self.hanging_actions:
        self.waiting[cancellation_id] = (ok_cb, err_cb, (allowed, False, {}))
    else:
        ok_cb((allowed, False, {}))


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='')
def CancelCheckAuthorization(self, cancellation_id):
    self.cancelled.append(cancellation_id)
    waiting = self.waiting.pop(cancellation_id, None)
    if waiting:
        waiting[1](dbus.exceptions.DBusException('the check was cancelled',
                                                 name='org.freedesktop.PolicyKit1.Error.Cancelled'))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(sus)')
def Checks(self):
    return dbus.Array(self.checks, signature='(sus)')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Cancelled(self):
    return dbus.Array(self.cancelled, signature='s')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def Waiting(self):
    return dbus.UInt32(len(self.waiting))
