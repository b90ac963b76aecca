"""Memory of a process tree read from /proc: proportional set size summed over the program and
everything it started (web and network processes, sandbox helpers), and one process's own
resident size."""

import os


def _children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                text = stat.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields start after the last ")".
        fields = text[text.rfind(b")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def tree(pid):
    """pid and all its descendants that are alive now."""
    children = _children_map()
    found, pending = [], [pid]
    while pending:
        current = pending.pop()
        found.append(current)
        pending.extend(children.get(current, ()))
    return found


def _field_kib(path, name):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(name):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    return _field_kib(f"/proc/{pid}/smaps_rollup", "Pss:")


def private_kib(pid):
    """Pages only this process maps (USS): unlike PSS, not shifted by whatever else on the
    machine maps the same libraries."""
    path = f"/proc/{pid}/smaps_rollup"
    return _field_kib(path, "Private_Clean:") + _field_kib(path, "Private_Dirty:")


def rss_kib(pid):
    return _field_kib(f"/proc/{pid}/status", "VmRSS:")


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def snapshot(pid):
    """PSS and USS summed over pid's tree, pid's own PSS, USS and RSS, and PSS by process name."""
    per_process = {}
    tree_uss = 0
    for member in tree(pid):
        name = command_name(member)
        per_process[name] = per_process.get(name, 0) + pss_kib(member)
        tree_uss += private_kib(member)
    return {"tree_pss_kib": sum(per_process.values()), "tree_uss_kib": tree_uss,
            "own_pss_kib": pss_kib(pid), "own_uss_kib": private_kib(pid),
            "own_rss_kib": rss_kib(pid), "processes": per_process}
