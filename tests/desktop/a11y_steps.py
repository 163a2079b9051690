"""What the accessibility desktop tests share: the interactive nodes a screen reader announces, those of them that
have no name, and the states and values of nodes."""

from desktop import TestFailure, check

# The roles a user operates: every showing node of these needs a name.
INTERACTIVE = {"push button", "toggle button", "check box", "radio button", "slider", "combo box", "page tab",
               "list item", "menu item", "text", "spin button"}


def unnamed(d, root=None):
    """The showing interactive nodes without a name (under root, else in the whole application)."""
    found = []
    for n in d.find_all(root=root):
        try:
            if n.role in INTERACTIVE and not n.name.strip():
                found.append(n)
        except Exception:
            continue
    return found


def check_all_named(d, where, root=None):
    # The tree settles after a window shows: poll until no unnamed node remains, then report what is left.
    left = []

    def none_left():
        left[:] = unnamed(d, root)
        return not left

    try:
        d.wait_until(none_left, 10, f"every interactive node in {where} to have a name")
    except TestFailure:
        raise TestFailure(f"{len(left)} unnamed interactive nodes in {where}: {left}")


def selected(node):
    return "selected" in node.states()


def checked(node):
    return "checked" in node.states()


def value(node):
    v = node.acc.queryValue()
    return (v.minimumValue, v.currentValue, v.maximumValue)


def page_tabs(d, names, root=None):
    """The showing page tabs of these names, in that order, each found once."""
    tabs = []
    for name in names:
        found = d.find_all(name=name, role="page tab", root=root)
        check(len(found) == 1, f"page tab {name!r}: {found}")
        tabs.append(found[0])
    return tabs


def only_selected(tabs, name):
    return [t.name for t in tabs if selected(t)] == [name]


def focused(d):
    f = [n for n in d.find_all() if "focused" in n.states()]
    return f[0] if f else None
