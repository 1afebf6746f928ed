#!/usr/bin/python3
"""How long a wipe waits before its first zero write.

Measures, for `cendrix-cli format 0 --quick --yes` on a loop device without
volumes (the real-disk backend, limited to that device by its allow-list),
the interval from the disk's read/write open (made when the disk is chosen,
before the confirmation and the locking) to the first zero write, as the
system calls' own timestamps give them (strace with a seccomp filter, so that
only the two calls traced are slowed). For reference the same interval of
`dd if=/dev/zero of=DEVICE bs=64K count=1 oflag=direct` is measured in the
same rounds, alternating. Prints every round and the medians. The goal for
cendrix is a median within 8 ms.

    sudo bench/first_block.py [--cli build/bin/cendrix-cli] [--dir build/bench]
                              [--rounds 15] [--keep]

Needs root (loop devices), losetup and strace. Uses only Python's standard
library.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

LINE = re.compile(r"^(?:\d+\s+)?(\d+\.\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)")


def run(cmd, env=None, check=True):
    result = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and result.returncode != 0:
        sys.exit(f"first_block: {' '.join(cmd)} failed ({result.returncode}):\n{result.stderr}")
    return result


def open_to_first_write(trace_file, node):
    """Seconds from the read/write open of `node` to the first write on it."""
    opened_at, fd = None, None
    with open(trace_file) as trace:
        for line in trace:
            m = LINE.match(line)
            if not m:
                continue
            when, call, args, result = float(m.group(1)), m.group(2), m.group(3), int(m.group(4))
            if call == "openat" and f'"{node}"' in args and ("O_RDWR" in args or "O_WRONLY" in args):
                if result >= 0:
                    opened_at, fd = when, result
            elif (call in ("dup2", "dup3") or call == "fcntl" and "F_DUPFD" in args) and fd is not None \
                    and args.startswith(f"{fd},") and result >= 0:
                fd = result  # dd writes through the standard output it moved the device to
            elif call in ("write", "pwrite64") and fd is not None and args.startswith(f"{fd},"):
                return when - opened_at
    return None


def traced(cmd, node, env, work):
    log = os.path.join(work, "trace.log")
    run(["strace", "-f", "--seccomp-bpf", "-ttt", "-e", "trace=openat,dup2,dup3,fcntl,write,pwrite64", "-o", log] + cmd, env=env)
    interval = open_to_first_write(log, node)
    if interval is None:
        sys.exit(f"first_block: no open and write of {node} in the trace of {cmd[0]}")
    return interval * 1000.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--cli", default=os.path.join(root, "build", "bin", "cendrix-cli"))
    parser.add_argument("--dir", default=os.path.join(root, "build", "bench"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("first_block: needs root (it attaches a loop device)")
    for tool in ("losetup", "strace", "dd"):
        if shutil.which(tool) is None:
            sys.exit(f"first_block: needs {tool}")
    os.makedirs(args.dir, exist_ok=True)
    image = os.path.join(args.dir, "first-block.img")
    with open(image, "wb") as f:
        f.truncate(64 * 1024 * 1024)
    node = run(["losetup", "--find", "--show", image]).stdout.strip()
    work = tempfile.mkdtemp(prefix="first-block-")
    try:
        env = dict(os.environ)
        env.pop("CENDRIX_MACHINE", None)
        env["CENDRIX_ALLOW_DISKS"] = os.path.basename(node)
        listed = run([args.cli, "list"], env=env).stdout
        if not listed.startswith("[0]"):
            sys.exit(f"first_block: cendrix-cli does not list {node}:\n{listed}")
        ours, theirs = [], []
        for i in range(args.rounds):
            ours.append(traced([args.cli, "format", "0", "--quick", "--yes"], node, env, work))
            theirs.append(traced(["dd", "if=/dev/zero", f"of={node}", "bs=64K", "count=1", "oflag=direct",
                                  "status=none"], node, env, work))
            print(f"round {i + 1:2}: cendrix {ours[-1]:7.2f} ms   dd {theirs[-1]:7.2f} ms")
        print(f"median: cendrix {statistics.median(ours):.2f} ms (goal: at most 8 ms), "
              f"dd {statistics.median(theirs):.2f} ms")
    finally:
        run(["losetup", "-d", node], check=False)
        shutil.rmtree(work, ignore_errors=True)
        if not args.keep:
            os.remove(image)


if __name__ == "__main__":
    main()
