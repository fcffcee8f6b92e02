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

Without PROGRAM, every program the list names is run. --json-dir keeps each program's JSON there;
with --reuse, programs whose JSON is already there are not run again. --keep-others keeps the
README table's rows and loads of the programs not run this time, and says so above the table.
"""

import argparse
import datetime
import json
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, "Benchmarks", "anchors.tsv")
README = os.path.join(ROOT, "Benchmarks", "README.md")
BEGIN = "<!-- benchmark-table: begin (written by tools/benchmark-table.py) -->"
END = "<!-- benchmark-table: end -->"


def read_list():
    rows = []
    with open(LIST, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 6:
                sys.exit(f"{LIST}:{number}: expected 6 tab-separated fields, found {len(fields)}")
            program, row, figure, anchor, fair, goal = fields
            if fair not in ("yes", "no"):
                sys.exit(f"{LIST}:{number}: fair must be yes or no, not {fair!r}")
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
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            cwd=os.path.join(build, "bin"))
    after = load()
    if result.returncode != 0:
        print(f"{program}: exit {result.returncode}\n{result.stderr[-2000:]}", file=sys.stderr)
    return dict(before=before, after=after, returncode=result.returncode)


def collect(json_path):
    """Per row name: the repetitions' counters, times and labels, and any error."""
    with open(json_path, encoding="utf-8") as f:
        data = json.load(f)
    rows = {}
    for b in data.get("benchmarks", []):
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
        lines.append(f"- {program}: {l['before']} / {l['after']}" + ("" if l["returncode"] == 0 else f" (exit {l['returncode']})"))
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
            shown = f"{ratio:.2f}x ({low:.2f} to {high:.2f})"
            met = "—"
            m = re.match(r"^(<=|>=)\s*([0-9.]+)$", spec["goal"].strip())
            if fair == "yes" and m:
                met = "yes" if (ratio <= float(m.group(2)) if m.group(1) == "<=" else ratio >= float(m.group(2))) else "no"
        lines.append(f"| {spec['program']} | `{spec['row']}` | {spec['anchor']} | {fair} | {shown} | {goal} | {met} |")
    return "\n".join(lines)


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
    parser.add_argument("programs", nargs="*")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    specs = read_list()
    programs = args.programs or list(dict.fromkeys(s["program"] for s in specs))
    json_dir = args.json_dir or os.path.join(args.build, "benchmark-table")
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
