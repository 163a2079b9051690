"""Steps the editor's desktop tests share: finding clip cells and the timeline's tools without walking the whole
accessibility tree (hundreds of cells with their parts make such a walk take minutes), and reading colours."""

from desktop import Node, check


def nodes(d, keep, skip_into=()):
    """The showing nodes that `keep` takes (it gets the raw accessible), not walking into nodes named in
    `skip_into` (clip cells: their parts are never what is looked for)."""
    found = []

    def walk(acc, depth):
        for child in acc:
            if child is None:
                continue
            if keep(child):
                n = Node(child)
                if n.showing:
                    found.append(n)
            if child.name not in skip_into and depth < 30 and child.childCount:
                walk(child, depth + 1)

    for root in d._apps():
        walk(root, 0)
    return found


def cells(d, names):
    """The showing clip cells named by one of `names` (a clip cell is named by its file), left to right."""
    names = set(names)
    found = nodes(d, lambda acc: acc.name in names, skip_into=names)
    return sorted(found, key=lambda n: n.rect[0])


def ruler(d, skip_into=()):
    return nodes(d, lambda acc: acc.name == "Time ruler", skip_into)[0]


def timeline_tools(d, skip_into=()):
    """The timeline's tool buttons at its right, left to right: fit, snap, zoom out, zoom in (the enabled buttons
    on the row just above the ruler)."""
    top = ruler(d, skip_into).rect[1]
    row = [b for b in nodes(d, lambda acc: acc.getRoleName() == "push button", skip_into)
           if b.enabled and top - 45 < b.rect[1] < top and b.rect[2] > 0]
    check(len(row) >= 4, f"the timeline tools are not found: {row}")
    return sorted(row, key=lambda b: b.rect[0])[-4:]


def colours(rows):
    return {(r // 32, g // 32, b // 32) for row in rows for (r, g, b) in row}
