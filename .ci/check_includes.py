#!/usr/bin/env python3
"""Checks the include rule of the README's layout table.

Every #include "..." of the program's sources (the rooms of the table, not
tests/ or bench/) must stay in its own room or name a room or a file that
the table lets its room include, and the rooms must not include each other
in a cycle. An entry that names a single file (a leaf such as an ASCII
table) is an edge to that file, not to its room. Prints what it checked and
every fault; the exit status is 1 when there is one.

    .ci/check_includes.py [REPOSITORY]
"""
import os
import re
import subprocess
import sys

TABLE_HEAD = re.compile(r"^\|\s*room\s*\|\s*may include\s*\|")
CODE = re.compile(r"`([^`]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_rule(readme):
    """{room: [allowed rooms and files]} from the README's layout table."""
    rule, in_table = {}, False
    with open(readme, encoding="utf-8") as text:
        for line in text:
            if TABLE_HEAD.match(line):
                in_table = True
                continue
            if in_table:
                if not line.startswith("|"):
                    break
                cells = line.strip().strip("|").split("|")
                rooms = CODE.findall(cells[0])
                if not rooms:
                    continue  # the |---| row
                rule[rooms[0]] = CODE.findall(cells[1]) if len(cells) > 1 else []
    return rule


def room_of(path, rooms):
    """The longest room that holds `path`, or None."""
    best = None
    for room in rooms:
        inside = path.startswith(room) and (room.endswith("/") or path == room)
        if inside and (best is None or len(room) > len(best)):
            best = room
    # A room "x/" holds the files right in x/ and in folders no other room
    # names; the longest match settles which.
    return best


def find_cycle(edges):
    """A cycle of rooms in {room: set(rooms)}, as a list, or None."""
    state, stack = {}, []

    def visit(room):
        state[room] = "open"
        stack.append(room)
        for used in sorted(edges.get(room, ())):
            if state.get(used) == "open":
                return stack[stack.index(used):] + [used]
            if used not in state:
                found = visit(used)
                if found:
                    return found
        stack.pop()
        state[room] = "done"
        return None

    for room in sorted(edges):
        if room not in state:
            found = visit(room)
            if found:
                return found
    return None


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    os.chdir(repo)
    rule = read_rule("README.md")
    if not rule:
        print("include rule: no layout table (| room | may include |) in README.md")
        return 1
    faults = []
    # The rule itself must be one-way.
    allowed_rooms = {room: {u for u in uses if u.endswith("/")} for room, uses in rule.items()}
    cycle = find_cycle(allowed_rooms)
    if cycle:
        faults.append("the README's rule has a cycle: " + " -> ".join(cycle))

    files = subprocess.run(["git", "ls-files", "*.h", "*.cc"], capture_output=True, text=True,
                           check=True).stdout.split()
    sources = [f for f in files if room_of(f, rule) and os.path.exists(f)]
    edges, checked = {}, 0
    for path in sources:
        room = room_of(path, rule)
        with open(path, encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                used = room_of(target, rule)
                if used is None or used == room:
                    continue
                checked += 1
                if target in rule[room]:
                    continue  # a single file the room may include
                if used not in rule[room]:
                    faults.append(f"{path}:{number}: {room} includes {target} ({used}), "
                                  f"which the README's rule does not let it use")
                edges.setdefault(room, set()).add(used)
    cycle = find_cycle(edges)
    if cycle:
        faults.append("rooms include each other in a cycle: " + " -> ".join(cycle))
    for fault in faults:
        print("include rule: " + fault)
    pairs = sum(len(used) for used in edges.values())
    print(f"include rule: {len(sources)} files in {len(rule)} rooms, {checked} includes "
          f"between rooms ({pairs} pairs of rooms), "
          + ("no fault" if not faults else f"{len(faults)} fault" + ("s" if len(faults) > 1 else "")))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
