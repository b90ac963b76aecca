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


def rss_kib(pid):
    return _field_kib(f"/proc/{pid}/status", "VmRSS:")


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def snapshot(pid):
    """{tree_pss_kib, own_pss_kib, own_rss_kib, processes: {name: pss}} of pid's tree."""
    members = tree(pid)
    per_process = {}
    for member in members:
        name = command_name(member)
        per_process[name] = per_process.get(name, 0) + pss_kib(member)
    return {"tree_pss_kib": sum(per_process.values()), "own_pss_kib": pss_kib(pid),
            "own_rss_kib": rss_kib(pid), "processes": per_process}
