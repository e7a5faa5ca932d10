"""The accessibility tree of the running brannox-vpn, read through AT-SPI (see scripts/a11y-check).

Finds the program, prints its tree, then drives it the way a screen-reader user would (the
controls' own "Press" actions): settings, the server selector, the reserve link. Fails on a
control without a name, a missing status bar, a selector that does not say which server is
chosen, or a snack message that is not an alert named by its text.
"""

import sys
import time

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)


def find_program(limit=30.0):
    end = time.time() + limit
    while time.time() < end:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() in ("Brannox VPN", "brannox-vpn"):
                for j in range(app.get_child_count()):
                    frame = app.get_child_at_index(j)
                    if frame is not None and frame.get_name() == "Brannox VPN":
                        return frame
        time.sleep(0.5)
    return None


def walk(node, depth=0, out=None):
    out = [] if out is None else out
    if node is None or depth > 40:
        return out
    states = node.get_state_set()
    if states.contains(Atspi.StateType.SHOWING):
        out.append((depth, node))
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1, out)
    return out


def describe(node):
    states = node.get_state_set()
    flags = [name for name, state in (("checked", Atspi.StateType.CHECKED),
                                      ("focused", Atspi.StateType.FOCUSED),
                                      ("disabled", None))
             if state is not None and states.contains(state)]
    if not states.contains(Atspi.StateType.ENABLED):
        flags.append("disabled")
    return "%s %r%s" % (node.get_role_name(), node.get_name(),
                        (" [" + ", ".join(flags) + "]") if flags else "")


def nodes(frame, role=None, name=None):
    found = []
    for _, node in walk(frame):
        if role is not None and node.get_role_name() != role:
            continue
        if name is not None and node.get_name() != name:
            continue
        found.append(node)
    return found


def press(frame, name, role="push button"):
    for node in nodes(frame, role, name):
        action = node.get_action_iface()
        if action is not None:
            for i in range(action.get_n_actions()):
                if action.get_action_name(i) == "Press":
                    action.do_action(i)
                    return True
    return False


def wait_for(frame, role, name, limit=10.0):
    end = time.time() + limit
    while time.time() < end:
        if nodes(frame, role, name):
            return True
        time.sleep(0.2)
    return False


def main():
    Atspi.init()
    frame = find_program()
    if frame is None:
        print("FAIL  brannox-vpn did not show up on the accessibility bus")
        return 1
    time.sleep(3)  # the start-up check
    print("The main screen:")
    for depth, node in walk(frame):
        print("  " * depth + describe(node))

    named_roles = ("push button", "radio button", "status bar", "alert", "dialog", "check box")
    for _, node in walk(frame):
        if node.get_role_name() in named_roles:
            check(bool(node.get_name().strip()), "named: " + describe(node))
    check(len(nodes(frame, "status bar")) == 1, "the status is a status bar")
    for label in ("ПОДКЛЮЧИТЬ", "Поддержка", "Настройки"):
        check(bool(nodes(frame, "push button", label)), "a button named " + label)

    check(press(frame, "Настройки"), "settings pressed")
    check(wait_for(frame, "dialog", "Настройки"), "the settings are a dialog named so")
    check(press(frame, "Выбор сервера"), "server selector pressed")
    check(wait_for(frame, "dialog", "Выбор сервера"), "the selector is a dialog named so")
    rows = nodes(frame, "radio button")
    print("The server selector:")
    for row in rows:
        print("  " + describe(row))
    chosen = [row.get_name() for row in rows
              if row.get_state_set().contains(Atspi.StateType.CHECKED)]
    check(len(rows) > 1 and chosen == ["Автоматически"],
          "the rows are radio buttons and the chosen one is checked: %r" % chosen)
    check(press(frame, "Закрыть"), "the selector closed")
    time.sleep(0.5)

    check(press(frame, "Настройки"), "settings pressed again")
    wait_for(frame, "dialog", "Настройки")
    check(press(frame, "Резервное подключение"), "reserve connection pressed")
    wait_for(frame, "dialog", "Резервное подключение")
    check(press(frame, "Получить ссылку"), "get the link pressed")
    check(wait_for(frame, "alert", "Резервная ссылка скопирована"),
          "the snack is an alert named by its message")
    for alert in nodes(frame, "alert"):
        print("  " + describe(alert))
    print("%d failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
