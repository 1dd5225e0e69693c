"""Reads the login window of a running `orvaneip` over AT-SPI (the accessibility bus of the
session) and checks what a screen reader would find there: the application, the push buttons
"登录" and "注册账号", and the user-name field named by its placeholder. Waits (bounded) for the
application to register. Exit 0 when all are found, 1 otherwise (the tree is printed)."""
import sys
import time

import pyatspi

APP = "OrvaneIP"
BUTTONS = {"登录", "注册账号"}
FIELD = "您的用户名"
TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY}


def nodes(node, depth=0):
    if depth > 40:
        return
    yield depth, node
    for i in range(min(node.childCount, 200)):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child, depth + 1)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP:
            return app
    return None


def missing(app):
    buttons, fields = set(), set()
    for _, node in nodes(app):
        role = node.getRole()
        if role == pyatspi.ROLE_PUSH_BUTTON:
            buttons.add(node.name)
        elif role in TEXT_ROLES:
            fields.add(node.name)
    lost = sorted(BUTTONS - buttons)
    if FIELD not in fields:
        lost.append("text field " + FIELD)
    return lost


def main():
    deadline = time.monotonic() + float(sys.argv[1] if len(sys.argv) > 1 else 20)
    app, lost = None, ["the application " + APP]
    while time.monotonic() < deadline:
        try:
            app = find_app()
            if app is not None:
                lost = missing(app)
                if not lost:
                    print("atspi: found %s with the buttons %s and the field %s"
                          % (APP, ", ".join(sorted(BUTTONS)), FIELD))
                    return 0
        except Exception as error:  # the tree changes while the window is built
            lost = ["(%s)" % error]
        time.sleep(0.25)
    print("atspi: FAIL: missing " + "; ".join(lost))
    if app is not None:
        for depth, node in nodes(app):
            print("  " * depth + "%s %r" % (node.getRoleName(), node.name))
    return 1


if __name__ == "__main__":
    sys.exit(main())
