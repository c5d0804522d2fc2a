#!/usr/bin/env python3
"""The code that a callgrind dump ran: its instruction lines and pages per object, and with
--order FILE the functions of the programs (objects that are no shared library) that ran, one
mangled name a line, hottest first, for the linker's symbol ordering file.

The dump must be made with --dump-instr=yes (the instructions' addresses) and, for --order,
--demangle=no (the linker matches symbols' own names).
Usage: callgrind-code.py DUMP [--order FILE]"""
import re
import sys


def read(path):
    objects, functions = {}, {}
    ob = fn = None
    in_call = False
    last = 0
    addresses = {}  # object -> instruction addresses that ran
    cost = {}  # (object, function) -> instructions run inside it
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        m = re.match(r"(c?)(ob|fn|fl|fi|fe)=\((\d+)\)(?: (.*))?$", line)
        if m:
            called, kind, key, name = m.groups()
            table = objects if kind == "ob" else functions if kind == "fn" else None
            if table is not None and name:
                table[key] = name
            if not called and kind == "ob":
                ob = key
            elif not called and kind == "fn":
                fn = key
            continue
        if line.startswith("calls="):
            in_call = True  # the next cost line is the call's, at the call site
            continue
        if not line or not (line[0] in "+-*" or line.startswith("0x")):
            continue
        fields = line.split()
        where = fields[0]
        if where == "*":
            address = last
        elif where[0] in "+-":
            address = last + int(where, 0) if where[0] == "+" else last - int(where[1:], 0)
        else:
            address = int(where, 16)
        last = address
        if in_call:
            in_call = False
            continue
        count = int(fields[-1]) if len(fields) >= 3 else 0
        if ob is None or count == 0:
            continue
        addresses.setdefault(ob, set()).add(address)
        cost[(ob, fn)] = cost.get((ob, fn), 0) + count
    return objects, functions, addresses, cost


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    order = None
    if "--order" in args:
        at = args.index("--order")
        order = args[at + 1]
        del args[at : at + 2]
    objects, functions, addresses, cost = read(args[0])
    pages_all = lines_all = 0
    for key, where in sorted(addresses.items(), key=lambda item: -len(item[1])):
        pages = {a >> 12 for a in where}
        lines = {a >> 6 for a in where}
        pages_all += len(pages)
        lines_all += len(lines)
        print(f"{len(pages):5d} pages {len(lines):5d} lines  {objects.get(key, key)}")
    print(f"{pages_all:5d} pages {lines_all:5d} lines  in all")
    if order:
        programs = {k for k, name in objects.items() if ".so" not in name.rsplit("/", 1)[-1]}
        ran = [(c, functions.get(f, "")) for (o, f), c in cost.items() if o in programs]
        names = []
        for _, name in sorted(ran, key=lambda item: (-item[0], item[1])):
            if name and name not in names and not name.startswith("0x"):
                names.append(name)
        with open(order, "w") as out:
            out.write("".join(n + "\n" for n in names))
        print(f"{len(names)} functions written to {order}")


main()
