#!/usr/bin/env python3
"""Runs benchmark programs and writes the table of their rows into Benchmarks/README.md.

Each row comes from Benchmarks/anchors.tsv (program, row, figure, anchor, fair, goal); the ratio
is measured: the median over the repetitions of the row's ratio counter, or, where the figure is
"time:<Anchor>", the row's median time over the anchor benchmark's median time in the same run;
"-" marks a row without an anchor (its median time is shown).
A row whose label starts with "information only" is shown as not fair whatever the list says.
Rows of a program that was run but are missing from the list are named on stderr and shown at the
end of the table as "not in anchors.tsv", so that the list can be completed. The machine's load (/proc/loadavg) is taken before and after each
program and printed with the table.

  tools/benchmark-table.py [--build build] [--repetitions 5] [--json-dir DIR] [--no-write] [--keep-others] [PROGRAM...]
  tools/benchmark-table.py --list-missing [--build build]
  tools/benchmark-table.py --self-test

Without PROGRAM, every program the list names is run. --json-dir keeps each program's JSON there;
with --reuse, programs whose JSON is already there are not run again. --keep-others keeps the
README table's rows and loads of the programs not run this time, and says so above the table.
--list-missing runs nothing: it asks every <Name>Benchmarks program of the build for its rows
(--benchmark_list_tests=true) and names the rows missing from the list, the listed rows no
program has, and the built programs the list does not name; it fails when it finds any.
--self-test checks the reading of runs and lists on fixtures written here.
"""

import argparse
import datetime
import json
import operator
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, "Benchmarks", "anchors.tsv")
README = os.path.join(ROOT, "Benchmarks", "README.md")
BEGIN = "<!-- benchmark-table: begin (written by tools/benchmark-table.py) -->"
END = "<!-- benchmark-table: end -->"


def read_list(path=LIST):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 6:
                sys.exit(f"{path}:{number}: expected 6 tab-separated fields, found {len(fields)}")
            program, row, figure, anchor, fair, goal = fields
            if fair not in ("yes", "no"):
                sys.exit(f"{path}:{number}: fair must be yes or no, not {fair!r}")
            rows.append(dict(program=program, row=row, figure=figure, anchor=anchor, fair=fair, goal=goal))
    return rows


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run_program(build, program, repetitions, out_path):
    exe = os.path.join(build, "bin", program)
    if not os.path.exists(exe):
        print(f"{program}: not built ({exe})", file=sys.stderr)
        return None
    before = load()
    command = [exe, "--benchmark_enable_random_interleaving=true", f"--benchmark_repetitions={repetitions}",
               "--benchmark_format=json", f"--benchmark_out={out_path}", "--benchmark_out_format=json"]
    print(f"{program}: running (load {before})", file=sys.stderr, flush=True)
    started = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            cwd=os.path.join(build, "bin"))
    seconds = round(time.monotonic() - started, 1)
    after = load()
    if result.returncode != 0:
        print(f"{program}: exit {result.returncode}\n{result.stderr[-2000:]}", file=sys.stderr)
    return dict(before=before, after=after, returncode=result.returncode, seconds=seconds)


def read_runs(json_path):
    """The run's benchmark entries. The JSON of a program that died while writing it is cut short:
    the entries written whole are kept and the cut is said on stderr."""
    with open(json_path, encoding="utf-8") as f:
        text = f.read()
    try:
        return json.loads(text).get("benchmarks", [])
    except json.JSONDecodeError as error:
        print(f"{json_path}: cut short ({error}); keeping the entries written whole", file=sys.stderr)
    entries = []
    m = re.search(r'"benchmarks"\s*:\s*\[', text)
    at = m.end() if m else len(text)
    decoder = json.JSONDecoder()
    while True:
        at = len(text) - len(text[at:].lstrip(" \t\r\n,"))
        try:
            entry, at = decoder.raw_decode(text, at)
        except json.JSONDecodeError:
            return entries
        if isinstance(entry, dict):
            entries.append(entry)


def collect(json_path):
    """Per row name: the repetitions' counters, times and labels, and any error."""
    rows = {}
    for b in read_runs(json_path):
        if b.get("run_type") != "iteration":
            continue
        name = b.get("run_name", b["name"])
        entry = rows.setdefault(name, dict(times=[], counters={}, labels=set(), error=None))
        if b.get("error_occurred"):
            entry["error"] = b.get("error_message", "error")
            continue
        entry["times"].append(b.get("real_time", 0.0) * unit_seconds(b.get("time_unit", "ns")))
        entry["labels"].add(b.get("label", ""))
        for key, value in b.items():
            if isinstance(value, (int, float)) and key not in (
                    "family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads",
                    "iterations", "real_time", "cpu_time"):
                entry["counters"].setdefault(key, []).append(float(value))
    return rows


def unit_seconds(unit):
    return {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[unit]


def measure(spec, rows):
    """(median ratio, low, high, note) of one listed row, or (None, None, None, why)."""
    entry = rows.get(spec["row"])
    if entry is None:
        return None, None, None, "not in the run"
    if entry["error"]:
        return None, None, None, entry["error"]
    figure = spec["figure"]
    if figure == "-":
        if not entry["times"]:
            return None, None, None, "no times"
        return None, None, None, f"no anchor; median {statistics.median(entry['times']) * 1e9:.1f} ns"
    if figure.startswith("time:"):
        anchor = rows.get(figure[5:])
        if anchor is None or not anchor["times"]:
            return None, None, None, f"anchor {figure[5:]} not in the run"
        a = statistics.median(anchor["times"])
        values = [t / a for t in entry["times"]] if a > 0 else []
    else:
        values = entry["counters"].get(figure, [])
    if not values:
        return None, None, None, f"no counter {figure}"
    return statistics.median(values), min(values), max(values), ""


def unlisted_specs(specs, results):
    """Rows a run has that the list lacks, shown with what the run alone tells: a "ratio" counter."""
    extra = []
    for program, rows in results.items():
        known = {s["row"] for s in specs if s["program"] == program}
        known |= {s["figure"][5:] for s in specs if s["program"] == program and s["figure"].startswith("time:")}
        for row, entry in rows.items():
            if row not in known:
                figure = "ratio" if "ratio" in entry["counters"] else "-"
                extra.append(dict(program=program, row=row, figure=figure, anchor="(not in anchors.tsv)", fair="no",
                                  goal="not listed"))
    return extra


def info_only(spec, rows):
    entry = rows.get(spec["row"])
    return entry is not None and any(label.startswith("information only") for label in entry["labels"])


def table(specs, results, loads, repetitions):
    lines = []
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    lines.append(f"Written {stamp} from runs with `--benchmark_enable_random_interleaving=true --benchmark_repetitions={repetitions}`, "
                 f"{os.cpu_count()} processors. Load average (1, 5, 15 min) before and after each program:")
    lines.append("")
    for program, l in loads.items():
        lines.append(f"- {program}: {l['before']} / {l['after']}" + (f", {l['seconds']:.0f} s" if "seconds" in l else "")
                     + ("" if l["returncode"] == 0 else f" (exit {l['returncode']})"))
    lines.append("")
    lines.append("| program | row | anchor | fair | ratio (median; range) | goal | met |")
    lines.append("|---|---|---|---|---|---|---|")
    for spec in specs + unlisted_specs(specs, results):
        if spec["program"] not in results:
            continue
        rows = results[spec["program"]]
        ratio, low, high, note = measure(spec, rows)
        fair = "no" if info_only(spec, rows) else spec["fair"]
        goal = spec["goal"] if fair == "yes" or spec["goal"] == "not listed" else "information only"
        if ratio is None:
            shown, met = (note if note.startswith("no anchor") else f"— ({note})"), "—"
        else:
            # An anchor of "none ..." marks an absolute figure (a count, a time), not a ratio.
            unit = "" if spec["anchor"].startswith("none") else "x"
            shown = f"{ratio:.2f}{unit} ({low:.2f} to {high:.2f})"
            met = "—"
            m = re.match(r"^(<=|>=|<)\s*([0-9.]+)$", spec["goal"].strip())
            if fair == "yes" and m:
                compare = {"<=": operator.le, ">=": operator.ge, "<": operator.lt}[m.group(1)]
                met = "yes" if compare(ratio, float(m.group(2))) else "no"
        lines.append(f"| {spec['program']} | `{spec['row']}` | {spec['anchor']} | {fair} | {shown} | {goal} | {met} |")
    return "\n".join(lines)


def listed_rows(lines):
    """The row names of a program's --benchmark_list_tests output, without the engine's log lines
    (blank, indented, "(Filename: ...)" or quoting a name)."""
    return [line for line in lines if line.strip() and not line[0].isspace() and not line.startswith("(") and '"' not in line]


def missing_rows(specs, program, names):
    """(rows of the program the list lacks, listed rows and anchors the program does not have)."""
    listed = {s["row"] for s in specs if s["program"] == program}
    anchors = {s["figure"][5:] for s in specs if s["program"] == program and s["figure"].startswith("time:")}
    have = set(names)
    return ([n for n in names if n not in listed and n not in anchors],
            sorted(r for r in listed | anchors if r not in have))


def list_missing(build, specs):
    """Prints what the list and the built programs disagree on; the count of disagreements."""
    bin_dir = os.path.join(build, "bin")
    programs = sorted(p for p in os.listdir(bin_dir) if p.endswith("Benchmarks") and os.access(os.path.join(bin_dir, p), os.X_OK))
    found = 0
    for program in sorted(set(s["program"] for s in specs) - set(programs)):
        print(f"{program}: in {os.path.relpath(LIST, ROOT)} but not built in {bin_dir}")
    for program in programs:
        try:
            result = subprocess.run([os.path.join(bin_dir, program), "--benchmark_list_tests=true"], capture_output=True,
                                    text=True, cwd=bin_dir, timeout=120)
        except subprocess.TimeoutExpired:
            print(f"{program}: listing its rows took over 120 s")
            found += 1
            continue
        names = listed_rows(result.stdout.split("\n"))
        if result.returncode != 0 or not names:
            print(f"{program}: no rows listed (exit {result.returncode})")
            found += 1
            continue
        unlisted, absent = missing_rows(specs, program, names)
        for row in unlisted:
            print(f"{program}: row {row} is not in {os.path.relpath(LIST, ROOT)}")
        for row in absent:
            print(f"{program}: listed row {row} is not a row of the program")
        found += len(unlisted) + len(absent)
    return found


def self_test():
    """Checks collect, measure, the table and the list reading on fixtures; 0 when all hold."""
    import tempfile
    failures = []

    def check(what, found, expected):
        if found != expected:
            failures.append(f"{what}: expected {expected!r}, found {found!r}")

    def iteration(name, real_time, unit="ns", **extra):
        return dict(name=name + "/repeats:3", run_name=name, run_type="iteration", repetitions=3, repetition_index=0,
                    threads=1, iterations=10, real_time=real_time, cpu_time=real_time, time_unit=unit, **extra)

    runs = [iteration("Paired", 100.0, ratio=r, allocs=0.0) for r in (1.0, 3.0, 2.0)]
    runs += [dict(iteration("Paired", 100.0, ratio=100.0), run_type="aggregate", aggregate_name="mean")]
    runs += [iteration("Engine", t) for t in (10.0, 20.0, 30.0)]
    runs += [iteration("Anchor", t, unit="us") for t in (0.005, 0.010, 0.015)]
    runs += [iteration("Shown", 7.0, label="information only: the anchor does less", ratio=0.5)]
    runs += [dict(iteration("Broken", 0.0), error_occurred=True, error_message="the scene is missing")]
    runs += [iteration("Unlisted", 1.0, ratio=4.0)]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "Fixture.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(dict(context={}, benchmarks=runs), f)
        rows = collect(path)
        cut = os.path.join(folder, "Cut.json")
        with open(cut, "w", encoding="utf-8") as f:
            whole = json.dumps(dict(context={}, benchmarks=runs[:3]), indent=2)
            f.write(whole[:whole.rindex('"ratio"')])
        cut_rows = collect(cut)
        listing = os.path.join(folder, "anchors.tsv")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("# a comment line\n\n")
            for fields in (("Paired", "ratio", "a paired anchor", "yes", "<= 1.5"),
                           ("Engine", "time:Anchor", "a separate anchor", "yes", ">= 1"),
                           ("Shown", "ratio", "a listed-fair anchor", "yes", "<= 1"),
                           ("Broken", "ratio", "an anchor", "yes", "<= 2"),
                           ("Paired", "missing_counter", "an anchor", "yes", "<= 2"),
                           ("Engine", "-", "none", "no", "information only"),
                           ("Paired", "allocs", "none (allocations per frame)", "yes", "<= 0"),
                           ("Paired", "ratio", "an anchor at its goal", "yes", "<= 2"),
                           ("Engine", "time:Anchor", "an anchor short of its goal", "yes", ">= 2.01"),
                           ("Paired", "ratio", "an anchor at a strict goal", "yes", "< 2"),
                           ("Paired", "ratio", "an anchor under a strict goal", "yes", "< 2.01")):
                f.write("\t".join(("Fixture",) + fields) + "\n")
        specs = read_list(listing)
    check("a file cut short keeps its whole entries", cut_rows.get("Paired", {}).get("counters", {}).get("ratio"), [1.0, 3.0])
    check("rows read", len(specs), 11)
    by = {(s["row"], s["figure"]): s for s in specs[:7]}
    check("counter median and range, aggregates left out", measure(by["Paired", "ratio"], rows), (2.0, 1.0, 3.0, ""))
    ratio, low, high, note = measure(by["Engine", "time:Anchor"], rows)
    check("time ratio over the anchor's median, units converted", (round(ratio, 9), round(low, 9), round(high, 9), note),
          (2.0, 1.0, 3.0, ""))
    check("an error row", measure(by["Broken", "ratio"], rows)[3], "the scene is missing")
    check("a missing counter", measure(by["Paired", "missing_counter"], rows)[3], "no counter missing_counter")
    check("a row without anchor", measure(by["Engine", "-"], rows)[3], "no anchor; median 20.0 ns")
    check("a row not in the run", measure(dict(by["Paired", "ratio"], row="Gone"), rows)[3], "not in the run")
    text = table(specs, {"Fixture": rows}, {"Fixture": dict(before="1 2 3", after="4 5 6", returncode=0, seconds=12.3)}, 3)
    lines = text.split("\n")
    check("load line with the duration", "- Fixture: 1 2 3 / 4 5 6, 12 s" in lines, True)
    paired = [l for l in lines if l.startswith("| Fixture | `Paired` | a paired anchor |")]
    check("a goal missed", paired[0].endswith("| 2.00x (1.00 to 3.00) | <= 1.5 | no |") if paired else paired, True)
    engine = [l for l in lines if l.startswith("| Fixture | `Engine` | a separate anchor |")]
    check("a goal met", engine[0].endswith("| >= 1 | yes |") if engine else engine, True)
    for anchor, met in (("an anchor at its goal", "yes"), ("an anchor short of its goal", "no"),
                        ("an anchor at a strict goal", "no"), ("an anchor under a strict goal", "yes")):
        found = [l for l in lines if f"| {anchor} |" in l]
        check(f"the goal of {anchor}", found[0].endswith(f"| {met} |") if found else found, True)
    counted = [l for l in lines if l.startswith("| Fixture | `Paired` | none (allocations per frame) |")]
    check("an absolute figure at its goal", counted[0].endswith("| yes | 0.00 (0.00 to 0.00) | <= 0 | yes |") if counted else counted, True)
    shown = [l for l in lines if l.startswith("| Fixture | `Shown` |")]
    check("a label saying information only", shown[0].endswith("| no | 0.50x (0.50 to 0.50) | information only | — |") if shown else shown,
          True)
    check("an unlisted row shown", any(l.startswith("| Fixture | `Unlisted` | (not in anchors.tsv) |") for l in lines), True)
    check("the anchor row is not unlisted", any("`Anchor`" in l for l in lines), False)
    output = ["Paired", "Engine", "Anchor", "", 'binding "A::B()" has no registered native', "(Filename: x.cpp Line: 3)", " ",
              "Memory: pair 16 B, 1 thread (mimalloc)", "New/real_time"]
    names = listed_rows(output)
    check("list lines without the log's", names, ["Paired", "Engine", "Anchor", "Memory: pair 16 B, 1 thread (mimalloc)", "New/real_time"])
    check("missing both ways", missing_rows(specs, "Fixture", names),
          (["Memory: pair 16 B, 1 thread (mimalloc)", "New/real_time"], ["Broken", "Shown"]))
    # A whole run of a stand-in program, the JSON folder given relative to where the script starts
    # (the programs run in <build>/bin and must still find it).
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "bin"))
        program = os.path.join(folder, "bin", "StandInBenchmarks")
        with open(program, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nfor a in \"$@\"; do case $a in --benchmark_out=*) out=${a#--benchmark_out=};; esac; done\n"
                    "printf '%s' '" + json.dumps(dict(benchmarks=[iteration("StandIn", 5.0, ratio=1.25)])) + "' > \"$out\"\n")
        os.chmod(program, 0o755)
        run = subprocess.run([sys.executable, os.path.abspath(__file__), "--build", ".", "--json-dir", "tables", "--no-write",
                              "--repetitions", "1", "StandInBenchmarks"], cwd=folder, capture_output=True, text=True)
        check("a run's JSON in a relative folder", os.path.exists(os.path.join(folder, "tables", "StandInBenchmarks.json")), True)
        check("a run's row in its table", "| StandInBenchmarks | `StandIn` | (not in anchors.tsv) | no | 1.25x (1.25 to 1.25) |" in run.stdout,
              True)
    for failure in failures:
        print("self-test: " + failure)
    if not failures:
        print("self-test: runs, tables and lists are read as expected")
    return 1 if failures else 0


def earlier_table():
    """The table now in the README: its load lines and rows by program, and its first line."""
    with open(README, encoding="utf-8") as f:
        page = f.read()
    if BEGIN not in page or END not in page:
        return "", {}, {}
    block = page.split(BEGIN, 1)[1].split(END, 1)[0]
    lines = block.strip("\n").split("\n")
    loads, rows = {}, {}
    for line in lines:
        m = re.match(r"^- ([A-Za-z0-9_]+): (.*)$", line)
        if m:
            loads[m.group(1)] = line
        elif line.startswith("| ") and not line.startswith("| program |"):
            rows.setdefault(line.split("|")[1].strip(), []).append(line)
    return (lines[0] if lines else ""), loads, rows


def keep_earlier(text, ran):
    """The new table with the earlier table's rows and loads of the programs not run this time."""
    first, loads, rows = earlier_table()
    kept = [p for p in loads if p not in ran]
    if not kept:
        return text
    # Rows the earlier table had itself kept keep the time of the table they came from.
    m = re.match(r"^Written (.*?) from runs", first)
    stamp = m.group(1) if m else first[8:28]
    came_from = {}
    for names, written in re.findall(r"(?:The rows of|and those of) (.*?) (?:are kept from|from) the table written (.*?)(?=, and those of |, with their loads\.)", first):
        for p in names.split(", "):
            came_from[p] = written
    origins = {}
    for p in kept:
        origins.setdefault(came_from.get(p, stamp), []).append(p)
    parts = [f"{', '.join(ps)} {'are kept from' if i == 0 else 'from'} the table written {s}"
             for i, (s, ps) in enumerate(origins.items())]
    note = "The rows of " + ", and those of ".join(parts) + ", with their loads. "
    lines = text.split("\n")
    lines[0] = lines[0].replace("Load average", note + "Load average", 1)
    at = lines.index("") + 1
    lines[at:at] = [loads[p] for p in kept]
    for p in kept:
        lines.extend(rows.get(p, []))
    return "\n".join(lines)


def write_readme(text):
    with open(README, encoding="utf-8") as f:
        page = f.read()
    if BEGIN not in page or END not in page:
        sys.exit(f"{README}: the table markers are missing")
    head, rest = page.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(README, "w", encoding="utf-8") as f:
        f.write(head + BEGIN + "\n" + text + "\n" + END + tail)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("ZOLVA_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--json-dir", default=None)
    parser.add_argument("--reuse", action="store_true", help="read JSON already in --json-dir instead of running")
    parser.add_argument("--no-write", action="store_true", help="print the table, leave the README alone")
    parser.add_argument("--keep-others", action="store_true",
                        help="keep the rows and loads the README's table has for programs not run this time")
    parser.add_argument("--list-missing", action="store_true",
                        help="run nothing: compare every built program's rows with the list")
    parser.add_argument("--self-test", action="store_true", help="check the reading of runs and lists on fixtures")
    parser.add_argument("programs", nargs="*")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    if args.self_test:
        sys.exit(self_test())

    specs = read_list()
    if args.list_missing:
        sys.exit(1 if list_missing(args.build, specs) else 0)
    programs = args.programs or list(dict.fromkeys(s["program"] for s in specs))
    # Absolute: the programs run in <build>/bin and are handed this path.
    json_dir = os.path.abspath(args.json_dir or os.path.join(args.build, "benchmark-table"))
    os.makedirs(json_dir, exist_ok=True)
    results, loads = {}, {}
    for program in programs:
        out = os.path.join(json_dir, program + ".json")
        load_file = out + ".load"
        if args.reuse and os.path.exists(out):
            loads[program] = dict(before="(not recorded)", after="(not recorded)", returncode=0)
            if os.path.exists(load_file):
                with open(load_file, encoding="utf-8") as f:
                    loads[program] = json.load(f)
        else:
            ran = run_program(args.build, program, args.repetitions, out)
            if ran is None:
                continue
            loads[program] = ran
            with open(load_file, "w", encoding="utf-8") as f:
                json.dump(ran, f)
        if os.path.exists(out) and os.path.getsize(out) > 0:
            results[program] = collect(out)
            listed = {s["row"] for s in specs if s["program"] == program}
            anchors = {s["figure"][5:] for s in specs if s["program"] == program and s["figure"].startswith("time:")}
            missing = [r for r in results[program] if r not in listed and r not in anchors]
            for r in missing:
                print(f"{program}: row {r} is not in {os.path.relpath(LIST, ROOT)}", file=sys.stderr)
    text = table(specs, results, loads, args.repetitions)
    if args.keep_others:
        text = keep_earlier(text, set(loads))
    print(text)
    if not args.no_write:
        write_readme(text)


if __name__ == "__main__":
    main()
