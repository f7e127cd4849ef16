#!/usr/bin/env python3
"""Attacks the converter's output sets the way a crash, a busy build and a full disk do.

    bench/output_faults.py CLI kill [RUNS]         random kills of convert, fit and preview
    bench/output_faults.py CLI concurrent [ROUNDS] 50 runs of convert writing one set at once
    bench/output_faults.py CLI fulldisk [RUNS]     convert on a full disk, beside and in place (root)

CLI is the tarnwick-cli to attack (a release build). Every run alternates between two pictures
whose outputs differ, so an output is either the old set's, the new set's, or torn. Prints what it
counted; exits 1 when a goal is missed (a torn file, a temporary file left after a finished run,
more than 1 mixed set in 200 kills, a concurrent round that is not one whole set, an old output
lost on a full disk).
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SAMPLES = Path(__file__).resolve().parent.parent / "samples"
PICTURES = [str(SAMPLES / "track.bmp"), str(SAMPLES / "overflow.bmp")]

# Each command with the outputs it writes, all relative to the folder it runs in.
COMMANDS = {
    "convert": lambda picture: ["convert", picture, "--vram", "v.bin", "--tilemap", "t.bin",
                                "--palette", "p.bin", "--report", "r.json", "--include", "i.inc"],
    "fit": lambda picture: ["fit", picture, "--vram", "v.bin", "--tilemap", "t.bin", "--palette",
                            "p.bin", "--out", "o.bmp", "--report", "r.json", "--include", "i.inc"],
    "preview": lambda picture: ["preview", "--picture", picture, "--out", "f.bmp", "--hdma", "h.bin",
                                "--headings", "4"],
}
OUTPUTS = {
    "convert": ["v.bin", "t.bin", "p.bin", "r.json", "i.inc"],
    "fit": ["v.bin", "t.bin", "p.bin", "o.bmp", "r.json", "i.inc"],
    "preview": ["f.bmp", "h.bin"],
}


def run(cli, args, folder, **kwargs):
    return subprocess.run([cli] + args, cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, **kwargs).returncode


def reference_sets(cli, command, root):
    """The outputs of each picture, written by an undisturbed run."""
    sets = []
    for k, picture in enumerate(PICTURES):
        folder = root / f"ref{k}"
        folder.mkdir()
        if run(cli, COMMANDS[command](picture), folder) != 0:
            sys.exit(f"{command} does not run on {picture}")
        sets.append({name: (folder / name).read_bytes() for name in OUTPUTS[command]})
    if sets[0] == sets[1]:
        sys.exit("the two pictures give the same outputs")
    return sets


def temporaries(folder):
    return [p.name for p in folder.iterdir() if ".tarnwick-part." in p.name]


def judge(folder, outputs, sets):
    """'old/new' index of the set the folder holds, 'mixed', or 'torn' (a file of neither set)."""
    origins = set()
    for name in outputs:
        data = (folder / name).read_bytes()
        matches = [k for k, s in enumerate(sets) if s[name] == data]
        if not matches:
            return "torn"
        origins.add(matches[0] if len(matches) == 1 else -1)
    origins.discard(-1)
    return "mixed" if len(origins) > 1 else "whole"


def rename_window(cli, command, folder, samples=20):
    """The median and the longest time from the start of a run's first rename to the end of its
    last, as strace sees it (strace's own cost between the calls included, so an upper bound);
    None without strace."""
    if shutil.which("strace") is None:
        return None
    windows = []
    for k in range(samples):
        trace = subprocess.run(["strace", "--seccomp-bpf", "-f", "-ttt", "-T", "-e", "trace=rename",
                                cli] + COMMANDS[command](PICTURES[k % 2]), cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
        calls = [line for line in trace.splitlines() if "rename(" in line and "<" in line]
        if not calls:
            continue
        start = float(calls[0].split()[0])
        end = float(calls[-1].split()[0]) + float(calls[-1].rsplit("<", 1)[1].rstrip(">"))
        windows.append(end - start)
    windows.sort()
    return (windows[len(windows) // 2], windows[-1]) if windows else None


def kill(cli, runs):
    failed = False
    for command in COMMANDS:
        root = Path(tempfile.mkdtemp(prefix="tarnwick-kill-"))
        sets = reference_sets(cli, command, root)
        work = root / "work"
        work.mkdir()
        run(cli, COMMANDS[command](PICTURES[0]), work)
        # How long an undisturbed run takes, so that kills land all over it.
        start = time.perf_counter()
        for k in range(20):
            run(cli, COMMANDS[command](PICTURES[k % 2]), work)
        span = (time.perf_counter() - start) / 20
        counts = {"whole": 0, "mixed": 0, "torn": 0}
        left_after_next = 0
        for k in range(runs):
            process = subprocess.Popen([cli] + COMMANDS[command](PICTURES[k % 2]), cwd=work,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(random.uniform(0, span * 1.2))
            process.send_signal(signal.SIGKILL)
            process.wait()
            counts[judge(work, OUTPUTS[command], sets)] += 1
            if k % 50 == 49:
                # A finished run removes what the killed ones left behind.
                run(cli, COMMANDS[command](PICTURES[k % 2]), work)
                left_after_next += len(temporaries(work))
        run(cli, COMMANDS[command](PICTURES[0]), work)
        left_after_next += len(temporaries(work))
        window = rename_window(cli, command, work)
        mixed_share = counts["mixed"] / runs
        print(f"kill {command}: {runs} kills over runs of {span * 1000:.1f} ms: whole {counts['whole']}, "
              f"mixed {counts['mixed']} ({mixed_share * 100:.2f} %), rename window under strace "
              f"{'?' if window is None else f'median {window[0] * 1e6:.0f} us, longest {window[1] * 1e6:.0f} us'}, "
              f"torn {counts['torn']}, "
              f"temporary files left after a finished run {left_after_next}")
        failed |= counts["torn"] > 0 or left_after_next > 0 or mixed_share > 1 / 200
        shutil.rmtree(root)
    return failed


def concurrent(cli, rounds, writers=50):
    root = Path(tempfile.mkdtemp(prefix="tarnwick-concurrent-"))
    sets = reference_sets(cli, "convert", root)
    work = root / "work"
    work.mkdir()
    bad = 0
    for r in range(rounds):
        processes = [subprocess.Popen([cli] + COMMANDS["convert"](PICTURES[k % 2]), cwd=work,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                     for k in range(writers)]
        codes = [p.wait() for p in processes]
        verdict = judge(work, OUTPUTS["convert"], sets)
        if verdict != "whole" or any(codes) or temporaries(work):
            bad += 1
            print(f"round {r}: {verdict}, exit codes {sorted(set(codes))}, left {temporaries(work)}")
    print(f"concurrent: {writers} writers x {rounds} rounds: {rounds - bad} rounds ended with one whole set")
    shutil.rmtree(root)
    return bad > 0


def fulldisk(cli, runs):
    if os.geteuid() != 0:
        sys.exit("fulldisk needs root to mount a small file system and to run as another user")
    root = Path(tempfile.mkdtemp(prefix="tarnwick-full-"))
    root.chmod(0o755)
    sets = reference_sets(cli, "convert", root)
    disk = root / "disk"
    disk.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0777", "tmpfs", str(disk)], check=True)
    failed = False
    try:
        for mode in ("beside", "in place"):
            kept = written = lost = 0
            for k in range(runs):
                for p in disk.iterdir():
                    p.unlink()
                disk.chmod(0o777)
                # Old outputs of the user's own, each shorter than its new content, so that the
                # new bytes need room the disk may not have.
                old = {name: os.urandom(random.randint(1, len(sets[0][name]) - 1))
                       for name in OUTPUTS["convert"]}
                for name, data in old.items():
                    (disk / name).write_bytes(data)
                    os.chown(disk / name, 65534, 65534)
                    (disk / name).chmod(0o666)
                # Leave a random amount of room, from none to about enough for the whole set.
                filler = os.open(disk / "filler", os.O_WRONLY | os.O_CREAT, 0o644)
                try:
                    while os.write(filler, b"\xee" * 4096) > 0:
                        pass
                except OSError:
                    pass
                os.close(filler)
                free = random.randint(0, 96) * 1024
                os.truncate(disk / "filler", max(0, os.path.getsize(disk / "filler") - free))
                if mode == "in place":
                    disk.chmod(0o555)
                code = run(cli, COMMANDS["convert"](PICTURES[k % 2]), disk, user=65534)
                now = {name: (disk / name).read_bytes() for name in OUTPUTS["convert"]}
                if code != 0 and now == old:
                    kept += 1
                elif code == 0 and now == sets[k % 2]:
                    written += 1
                else:
                    lost += 1
                if temporaries(disk):
                    lost += 1
            print(f"fulldisk {mode}: {runs} runs: {kept} failed and kept every old output, "
                  f"{written} wrote the whole set, {lost} lost or mixed data")
            failed |= lost > 0
    finally:
        subprocess.run(["umount", "-l", str(disk)])
        shutil.rmtree(root)
    return failed


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in ("kill", "concurrent", "fulldisk"):
        sys.exit(__doc__)
    cli = str(Path(sys.argv[1]).resolve())
    count = int(sys.argv[3]) if len(sys.argv) > 3 else None
    if sys.argv[2] == "kill":
        failed = kill(cli, count or 1000)
    elif sys.argv[2] == "concurrent":
        failed = concurrent(cli, count or 20)
    else:
        failed = fulldisk(cli, count or 300)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
