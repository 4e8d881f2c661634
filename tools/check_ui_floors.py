#!/usr/bin/env python3
"""Checks the direction inside src/app/ui.

The screens stand on three floors: shared/ at the bottom, the features above
it, shell/ and root/ on top. The linker already refuses a call that runs up
a floor; this also refuses an include that only needs a header from above,
a circle between two features (each feature is a folder; chat/ with its
sub-folders is one), and a circle between files (a file is its .h and .cpp
together). Prints what it refuses and exits 1.

usage: check_ui_floors.py <src dir>
"""
import os
import re
import sys

FLOORS = {"shared": 0, "shell": 2, "root": 2}
FEATURES = {"backup", "blocking", "chat", "contacts", "data", "intro", "lock", "offers", "onboarding", "profile",
            "settings"}
FLOOR_NAMES = ["shared", "features", "shell/root"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"app/ui/([^"]+)"', re.M)


def floor_of(folder):
    if folder in FLOORS:
        return FLOORS[folder]
    if folder in FEATURES:
        return 1
    return None


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; answers the components of more than one node."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for succ in edges:
                if succ not in graph:
                    continue
                if succ not in index:
                    index[succ] = low[succ] = counter
                    counter += 1
                    stack.append(succ)
                    on_stack.add(succ)
                    work.append((succ, iter(sorted(graph[succ]))))
                    advanced = True
                    break
                if succ in on_stack:
                    low[node] = min(low[node], index[succ])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    ui = os.path.join(sys.argv[1], "app", "ui")
    problems = []
    modules = {}
    features = {f: set() for f in FEATURES}
    for folder, _, names in os.walk(ui):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, ui)
            top = rel.split(os.sep)[0] if os.sep in rel else None
            here = floor_of(top)
            if here is None:
                problems.append(f"{rel}: on no floor (add its folder to this check and to src/app/ui/CMakeLists.txt)")
                continue
            module = os.path.splitext(rel)[0]
            deps = modules.setdefault(module, set())
            with open(path, encoding="utf-8") as source:
                text = source.read()
            for target in INCLUDE.findall(text):
                there_top = target.split("/")[0]
                there = floor_of(there_top)
                if there is not None and there > here:
                    problems.append(f"{rel}: includes {target}, a floor up ({FLOOR_NAMES[here]} -> {FLOOR_NAMES[there]})")
                other = os.path.splitext(target)[0]
                if other != module:
                    deps.add(other)
                if top in FEATURES and there_top in FEATURES and there_top != top:
                    features[top].add(there_top)
    for component in strongly_connected(features):
        problems.append("features in a circle: " + " -> ".join(component))
    for component in strongly_connected(modules):
        problems.append("files in a circle: " + ", ".join(component))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
