#!/usr/bin/env python3
"""Compares midiinfo with python3-mido on every ".mid" of Debian's openttd-openmsx and
planetblupi-music-midi packages: ticks per quarter, first time signature, end tick and the
channel-10 notes (tick, status, note, velocity). Exits 77 (skipped) naming missing packages."""
import os
import subprocess
import sys

PACKAGES = {
    "openttd-openmsx": "/usr/share/games/openttd/baseset/openmsx",
    "planetblupi-music-midi": "/usr/share/planetblupi",
}


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return result.returncode == 0 and "install ok installed" in result.stdout


def package_files(package):
    result = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True)
    return sorted(p for p in result.stdout.splitlines() if p.lower().endswith(".mid") and os.path.isfile(p))


def expected(path, mido):
    song = mido.MidiFile(path, clip=True)
    signature = None
    end_tick = 0
    notes = []
    for track in song.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.is_meta:
                if message.type == "time_signature" and signature is None:
                    signature = (max(message.numerator, 1), min(message.denominator, 64))
                elif message.type == "end_of_track":
                    end_tick = max(end_tick, tick)
            elif message.type in ("note_on", "note_off") and message.channel == 9:
                status = message.bytes()[0]
                notes.append((tick, status, message.note, message.velocity))
    notes.sort(key=lambda n: n[0])  # stable: tracks in order, file order within a track
    numerator, denominator = signature or (4, 4)
    return song.ticks_per_beat, (numerator, denominator), end_tick, notes


def actual(midiinfo, path):
    lines = subprocess.run([midiinfo, path], capture_output=True, text=True, check=True).stdout.splitlines()
    ticks = int(lines[0].split()[1])
    numerator, denominator = (int(x) for x in lines[1].split()[1].split("/"))
    end_tick = int(lines[2].split()[1])
    notes = []
    for line in lines[4:]:
        tick, status, data1, data2 = (int(x) for x in line.split())
        if status in (0x89, 0x99):
            notes.append((tick, status, data1, data2))
    return ticks, (numerator, denominator), end_tick, notes


def main():
    midiinfo = sys.argv[1]
    missing = [p for p in ["python3-mido", *PACKAGES] if not installed(p)]
    if missing:
        print("skipped: missing packages " + " ".join(missing) + " (scripts/packages installs them)")
        return 77
    try:
        import mido
    except ImportError:
        print("skipped: python3-mido is installed but this interpreter cannot import it: " + sys.executable)
        return 77

    files = [f for package in PACKAGES for f in package_files(package)]
    if not files:
        print("no .mid files found in " + " ".join(PACKAGES))
        return 1
    failed = 0
    for path in files:
        want, got = expected(path, mido), actual(midiinfo, path)
        if want != got:
            failed += 1
        for label, w, g in zip(("ticks per quarter", "time signature", "end tick"), want[:3], got[:3]):
            if w != g:
                print(f"{path}: {label}: mido {w}, reader {g}")
        if want[3] != got[3]:
            first = next((i for i, (a, b) in enumerate(zip(want[3], got[3])) if a != b), min(len(want[3]), len(got[3])))
            print(f"{path}: channel-10 notes differ at {first}: mido {want[3][first:first + 1]}, "
                  f"reader {got[3][first:first + 1]} ({len(want[3])} against {len(got[3])})")
    print(f"{len(files) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
