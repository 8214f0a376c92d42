#!/usr/bin/env python3
"""Checks that scripts/setup.sh installs everything the build and the tests use on a plain Debian.

check-packages.py --build DIR [--execs STRACE_LOG] [--setup SCRIPT] [--deps FILE]

Every system header the build includes (the compiler's dependency records that Ninja keeps, the
`ninja -t deps` listing of DIR, or FILE in its format) and every outside program the tests ran (the
successful execve calls of an `strace -f -e trace=execve` log) is mapped to its Debian package with
`dpkg -S`. A package counts as installed by setup.sh when it is in one of its lists, is pulled in
by one of them (their dependencies, followed through), or is essential. Headers of the program's
own build (everything but tests/, bench/ and fuzz/) need the run list; the tests' headers and
programs need either list. Each miss is one line saying which package to add to which list; the
exit status is then 1. Files that no package holds (the machine's own additions) are named, not
counted.
"""
import argparse
import os
import re
import subprocess
import sys

TEST_PREFIXES = ("tests/", "bench/", "fuzz/")
LISTS = {"run": "run_packages (the run list)", "test": "test_packages (the test list)"}


def run(argv, check=True):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and done.returncode != 0:
        sys.exit(f"check-packages: {' '.join(argv[:3])} failed: {done.stderr.strip()}")
    return done.stdout


def setup_lists(setup):
    return {name: set(run(["bash", setup, "--list", name]).split()) for name in ("run", "test")}


def strip_arch(name):
    return name.split(":")[0]


def installed_graph():
    """Each installed package's dependencies (every alternative), what provides what, essentials."""
    out = run(["dpkg-query", "-W", "-f", "${Package}\t${db:Status-Abbrev}\t${Essential}\t${Priority}\t"
               "${Depends}\t${Pre-Depends}\t${Provides}\n"])
    depends, provides, essential = {}, {}, set()
    for line in out.splitlines():
        fields = line.split("\t")
        if len(fields) < 7 or not fields[1].startswith("ii"):
            continue
        name = fields[0]
        if fields[2] == "yes" or fields[3] == "required":
            essential.add(name)
        names = set()
        for part in re.split(r"[,|]", fields[4] + "," + fields[5]):
            part = part.strip()
            if part:
                names.add(strip_arch(part.split()[0]))
        depends[name] = names
        for part in fields[6].split(","):
            part = part.strip()
            if part:
                provides.setdefault(strip_arch(part.split()[0]), set()).add(name)
    return depends, provides, essential


def closure(roots, depends, provides):
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        for real in provides.get(name, ()):
            todo.append(real)
        todo.extend(depends.get(name, ()))
    return seen


def owners(paths):
    """dpkg -S for many paths at once: path -> package (absent when no package holds it)."""
    found = {}
    paths = sorted(set(paths))
    for at in range(0, len(paths), 500):
        out = run(["dpkg", "-S", *paths[at:at + 500]], check=False)
        for line in out.splitlines():
            if ": " not in line or line.startswith("diversion "):
                continue
            package, path = line.split(": ", 1)
            found[path] = strip_arch(package.split(",")[0].strip())
    return found


def system_headers(deps_text, roots):
    """header path -> set of 'run'/'test' uses, from a `ninja -t deps` listing."""
    uses, target = {}, None
    for line in deps_text.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            target = line.split(":", 1)[0]
            continue
        path = os.path.normpath(line.strip())
        if not path.startswith("/") or any(path.startswith(r) for r in roots):
            continue
        uses.setdefault(path, set()).add("test" if target.startswith(TEST_PREFIXES) else "run")
    return uses


def executed_programs(log_text, roots):
    """The programs a strace log shows started successfully, outside our own trees and /tmp."""
    pending, programs = {}, set()
    start = re.compile(r'^(\d+)\s+execve\("([^"]+)"')
    for line in log_text.splitlines():
        m = start.match(line)
        if m:
            pid, path = m.groups()
            if line.rstrip().endswith("= 0"):
                programs.add(path)
            elif "<unfinished ...>" in line:
                pending[pid] = path
            continue
        m = re.match(r"^(\d+)\s+<\.\.\. execve resumed>.*= 0\s*$", line)
        if m and m.group(1) in pending:
            programs.add(pending.pop(m.group(1)))
    keep = set()
    for p in programs:
        p = os.path.normpath(p)
        if not any(p.startswith(r) for r in roots) and not p.startswith(("/tmp/", "/proc/", "/dev/")):
            keep.add(p)
    return keep


def program_candidates(path):
    """A program's path and the other names of it a package may hold (merged /usr, links)."""
    name = os.path.basename(path)
    names = [path, "/usr/bin/" + name, "/bin/" + name, "/usr/sbin/" + name, "/sbin/" + name]
    return names + [os.path.realpath(n) for n in names if os.path.exists(n)]


def program_owner(path, found):
    for candidate in program_candidates(path):
        if candidate in found:
            return found[candidate]
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--execs")
    ap.add_argument("--setup", default=os.path.join(here, "setup.sh"))
    ap.add_argument("--deps")
    ap.add_argument("--source", default=os.path.dirname(here))
    a = ap.parse_args()

    roots = tuple(os.path.realpath(r) + "/" for r in (a.source, a.build)) + \
        tuple(os.path.abspath(r) + "/" for r in (a.source, a.build))
    lists = setup_lists(a.setup)
    depends, provides, essential = installed_graph()
    covered = {name: closure(lists[name], depends, provides) | essential for name in lists}
    covered["test"] |= covered["run"]

    deps_text = open(a.deps).read() if a.deps else run(["ninja", "-C", a.build, "-t", "deps"])
    headers = system_headers(deps_text, roots)
    programs = executed_programs(open(a.execs, errors="replace").read(), roots) if a.execs else set()
    candidates = set(headers)
    for p in programs:
        candidates.update(program_candidates(p))
    found = owners(candidates)

    misses, strays = {}, []
    for path, kinds in sorted(headers.items()):
        package = found.get(path)
        if not package:
            strays.append(path)
            continue
        need = "run" if "run" in kinds else "test"
        if package not in covered[need]:
            misses.setdefault((package, need), f"the build includes {path}")
    for path in sorted(programs):
        package = program_owner(path, found)
        if not package:
            strays.append(path)
            continue
        if package not in covered["test"]:
            misses.setdefault((package, "test"), f"the tests run {path}")

    for path in strays:
        print(f"check-packages: note: no Debian package holds {path} (this machine's own)")
    for (package, need), why in sorted(misses.items()):
        print(f"check-packages: add {package} to {LISTS[need]} in scripts/setup.sh: {why}")
    if misses:
        return 1
    print(f"check-packages: ok ({len(headers)} system headers, {len(programs)} outside programs)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
