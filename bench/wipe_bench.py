#!/usr/bin/python3
"""Wipe throughput of cendrix-cli format against dd on the same target.

Creates a 2 GiB image file and overwrites it with zeros, alternately with
`cendrix-cli format 0 --yes` (whole disk, through a simulated machine whose
disk is that image; the simulated disk writes with O_DIRECT where the file
system allows it) and with `dd if=/dev/zero of=IMAGE bs=32M oflag=direct
conv=notrunc` (the same byte count), three rounds each, and prints both
throughputs and the median of the per-round ratios cendrix/dd. The goal is a
ratio of at least 0.97.

When run as root it then does the same on a loop device made from the image,
provided the real-disk backend of cendrix-cli lists that loop device when
allowed to (CENDRIX_ALLOW_DISKS=loopN, CENDRIX_MACHINE unset); otherwise it
says why that round is skipped.

    bench/wipe_bench.py [--cli build/bin/cendrix-cli] [--dir build/bench]
                        [--size BYTES] [--rounds 3] [--keep]

The image lives in --dir, which must be on a real file system (not tmpfs)
for direct I/O to mean anything. Uses only Python's standard library.
"""

import json
import os
import re
import statistics
import sys

from bench_common import (BLOCK, attach_loop, cli_env, detach_loop, loop_disk_number, mbps, parse_arguments,
                          run, timed)


def average_line(stdout):
    match = re.search(r"平均速度:\s+(\S+ MB/s)", stdout)
    return match.group(1) if match else "?"


def mbps(size, seconds):
    return size / 1e6 / seconds


def compare(label, size, rounds, cendrix_cmd, cendrix_env, dd_cmd):
    """Alternates the two wipes; returns the median ratio."""
    print(f"\n{label}: {size:,} bytes, {rounds} rounds, alternating")
    print(f"  {'round':>5}  {'cendrix MB/s':>12}  {'(own figure)':>14}  {'dd MB/s':>9}  {'ratio':>6}")
    ours, theirs, ratios = [], [], []
    for n in range(1, rounds + 1):
        seconds, result = timed(cendrix_cmd, cendrix_env)
        if "低级格式化完成." not in result.stdout:
            sys.exit(f"wipe_bench: the cendrix wipe did not complete:\n{result.stdout}{result.stderr}")
        c = mbps(size, seconds)
        own = average_line(result.stdout)
        seconds, _ = timed(dd_cmd)
        d = mbps(size, seconds)
        ours.append(c)
        theirs.append(d)
        ratios.append(c / d)
        print(f"  {n:>5}  {c:>12.1f}  {own:>14}  {d:>9.1f}  {c / d:>6.3f}")
    ratio = statistics.median(ratios)
    print(f"  median cendrix {statistics.median(ours):.1f} MB/s, dd {statistics.median(theirs):.1f} MB/s, "
          f"median ratio cendrix/dd {ratio:.3f} (goal >= 0.97: {'met' if ratio >= 0.97 else 'NOT met'})")
    return ratio


def dd_command(target, size):
    return ["dd", "if=/dev/zero", f"of={target}", f"bs={BLOCK}", f"count={size // BLOCK}",
            "oflag=direct", "conv=notrunc", "status=none"]


def loop_round(args, image, size):
    device, why = attach_loop(image)
    if device is None:
        print(f"\nloop device: skipped ({why})")
        return
    try:
        disk, why = loop_disk_number(args.cli, device, size)
        if disk is None:
            print(f"\nloop device {device}: skipped ({why})")
            return
        print(f"\nloop device {device} is disk {disk}")
        compare(f"loop device {device}", size, args.rounds,
                [args.cli, "format", disk, "--yes"], cli_env(allow=os.path.basename(device)),
                dd_command(device, size))
    finally:
        detach_loop(device)


def main():
    args = parse_arguments("wipe_bench", __doc__.splitlines()[0], rounds=3)
    image = os.path.join(args.dir, "wipe-bench.img")
    machine = os.path.join(args.dir, "wipe-bench.json")
    with open(machine, "w") as f:
        json.dump({"disks": [{"number": 0, "image": os.path.basename(image), "size": args.size, "bus": 11,
                              "product": "BENCH IMAGE", "revision": "1.0", "serial": "BENCH"}],
                   "volumes": []}, f)
    # Written once in full, so that every timed run overwrites allocated blocks.
    if not os.path.exists(image) or os.path.getsize(image) != args.size:
        print(f"creating {image} ({args.size:,} bytes)")
        with open(image, "wb"):
            pass
        run(dd_command(image, args.size))
    fs = run(["stat", "-f", "-c", "%T", args.dir], check=False).stdout.strip()
    print(f"image {image} on {fs or 'an unknown file system'}; cendrix-cli {args.cli}")

    try:
        compare("image file", args.size, args.rounds,
                [args.cli, "format", "0", "--yes"], cli_env(machine=machine), dd_command(image, args.size))
        loop_round(args, image, args.size)
    finally:
        if not args.keep:
            os.remove(image)


if __name__ == "__main__":
    main()
