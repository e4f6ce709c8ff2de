#!/usr/bin/env python3
"""A plain libatspi walk of one process's windows, for comparison: every
element's role, name, description and extents, depth first, to a depth and
node limit. Prints one JSON line: {"nodes": N, "ms": T}.

  atspi_walk.py PID [MAX_DEPTH] [MAX_NODES]
"""
import json
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402


def main():
    pid = int(sys.argv[1])
    max_depth = int(sys.argv[2]) if len(sys.argv) > 2 else 32
    max_nodes = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
    desktop = Atspi.get_desktop(0)
    applications = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            applications.append(application)
    started = time.monotonic()
    count = 0

    def walk(element, depth):
        nonlocal count
        for index in range(element.get_child_count()):
            if count >= max_nodes:
                return
            child = element.get_child_at_index(index)
            if child is None:
                continue
            child.get_role()
            child.get_name()
            child.get_description()
            try:
                child.get_extents(Atspi.CoordType.SCREEN)
            except Exception:  # an element without the Component interface
                pass
            count += 1
            if depth < max_depth:
                walk(child, depth + 1)

    for application in applications:
        for index in range(application.get_child_count()):
            window = application.get_child_at_index(index)
            if window is not None:
                walk(window, 0)
    print(json.dumps({'nodes': count, 'ms': (time.monotonic() - started) * 1000}))


if __name__ == '__main__':
    main()
