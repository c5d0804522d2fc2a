#!/usr/bin/env python3
"""Sorts the access log of one woken block at rest by page: for each page its mapping, the object it
lies in (the processor or the engine, by offset), the accesses and distinct cache lines, and the
functions that made them.

  HALVEK_ACCESS_LOG=1 bench_idle --benchmark_filter=atRestWoken 2>LOG
  access-pages.py LOG BENCH_IDLE
"""
import collections
import subprocess
import sys


def main(log, program):
    objects, maps, accesses = {}, [], []
    for line in open(log):
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "object":
            objects[fields[1]] = (int(fields[2], 16), int(fields[3]))
        elif fields[0] == "map":
            begin, end = fields[1].split("-")
            maps.append((int(begin, 16), int(end, 16), fields[6] if len(fields) > 6 else ""))
        elif fields[0] == "access":
            accesses.append((int(fields[1], 16), int(fields[2], 16)))
    own = [m for m in maps if m[2].endswith(program.split("/")[-1])]
    base = min(m[0] for m in own)

    def mapping(address):
        for m in maps:
            if m[0] <= address < m[1]:
                return (m[2].split("/")[-1] or "anonymous") + "@%x" % m[0]
        return "?"

    def within(address):
        for name, (begin, size) in objects.items():
            if begin <= address < begin + size:
                return "%s+%#x" % (name, address - begin)
        return ""

    ours = sorted({i for _, i in accesses if any(m[0] <= i < m[1] for m in own)})
    text = subprocess.run(["addr2line", "-f", "-C", "-e", program] + ["%x" % (i - base) for i in ours],
                          capture_output=True, text=True).stdout.split("\n")
    names = {i: text[2 * k][:100] + " " + text[2 * k + 1].split("/")[-1] for k, i in enumerate(ours)}

    pages = collections.OrderedDict()
    for address, instruction in accesses:
        pages.setdefault(address >> 12, []).append((address, instruction))
    by_mapping = collections.Counter(mapping(page << 12) for page in pages)
    print("pages by mapping:", ", ".join("%s %d" % kv for kv in by_mapping.most_common()))
    for page, hits in pages.items():
        lines = len({a >> 6 for a, _ in hits})
        print("%x %s accesses %d lines %d %s" % (page << 12, mapping(page << 12), len(hits), lines,
                                                 within(hits[0][0])))
        for name, count in collections.Counter(names.get(i, "library %x" % i) for _, i in hits).most_common(4):
            print("    %3d %s" % (count, name))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
