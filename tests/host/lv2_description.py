#!/usr/bin/env python3
"""The built LV2 bundle's description, as an LV2 host reads it.

- Every parameter's scale points lie in its range and name the values the plug-in plays:
  the choice parameters' points are their indices with the choice texts, the switches' 0 Off
  and 1 On (a host offering "Moog" must send 1, which the plug-in reads as Moog).
- lv2_validate (the LV2 standard's own validator) finds no undefined property and no
  value out of range; the messages it still gives are the known ones listed below, each a
  choice of the framework's description writer that hosts rely on.

Usage: lv2_description.py BUNDLE_DIR
"""

import os
import re
import subprocess
import sys

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF_VALUE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"
RDFS_LABEL = "http://www.w3.org/2000/01/rdf-schema#label"

EXPECTED_POINTS = {
    "sub": [("Off", 0), ("-1 oct", 1), ("-2 oct", 2)],
    "filterType": [("Off", 0), ("Moog", 1), ("TB-303", 2), ("SH-101", 3), ("Wasp", 4), ("MS-20", 5)],
    "filterMode": [("LPF", 0), ("HPF", 1)],
    "vibrato": [("Off", 0), ("On", 1)],
    "sustain": [("Off", 0), ("On", 1)],
    "reverb": [("Off", 0), ("On", 1)],
    "portamento": [("Off", 0), ("On", 1)],
    "analog": [("Off", 0), ("On", 1)],
}

# What lv2_validate still reports, and why it stays:
# - lv2:portProperty (enumeration, toggled) on parameters: the LV2 standard gives the property
#   the domain lv2:Port, but it is how the framework marks its parameters' kind for hosts.
# - doap:maintainer and doap:release on the plug-in: the validator does not load the DOAP
#   vocabulary that makes an LV2 plug-in a doap:Project.
# - The UI lists ui:noUserResize among its extension data and opts:interface among its
#   optional features: the framework's UI answers both ways, so hosts that look either up work.
KNOWN_MESSAGES = [
    ("Subject not in domain <http://lv2plug.in/ns/lv2core#Port>", LV2 + "portProperty"),
    ("Subject not in domain <http://usefulinc.com/ns/doap#Project>", "http://usefulinc.com/ns/doap#maintainer"),
    ("Subject not in domain <http://usefulinc.com/ns/doap#Project>", "http://usefulinc.com/ns/doap#release"),
    ("Object not in range <http://lv2plug.in/ns/lv2core#Feature>", LV2 + "optionalFeature"),
    ("Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>", LV2 + "extensionData"),
]

TRIPLE = re.compile(r'^(\S+) <([^>]+)> (.+) \.$')


def triples(path):
    out = subprocess.run(["sordi", os.path.abspath(path)], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = TRIPLE.match(line)
        if m:
            yield m.group(1), m.group(2), m.group(3)


def literal(term):
    m = re.match(r'^"(.*)"(\^\^<[^>]+>)?$', term)
    return m.group(1) if m else term


def check_scale_points(bundle):
    graph = {}
    for s, p, o in triples(f"{bundle}/dsp.ttl"):
        graph.setdefault(s, {}).setdefault(p, []).append(o)

    problems = []
    prefix = "<https://"
    for subject, props in graph.items():
        if not subject.startswith(prefix) or LV2 + "scalePoint" not in props:
            continue
        symbol = subject.rstrip(">").rsplit(":", 1)[-1]
        low = float(literal(props[LV2 + "minimum"][0]))
        high = float(literal(props[LV2 + "maximum"][0]))
        points = sorted((float(literal(graph[b][RDF_VALUE][0])), literal(graph[b][RDFS_LABEL][0]))
                        for b in props[LV2 + "scalePoint"])
        for value, label in points:
            if not low <= value <= high:
                problems.append(f"{symbol}: scale point {label!r} = {value} lies outside {low}..{high}")
        if symbol in EXPECTED_POINTS:
            found = [(label, value) for value, label in points]
            if found != [(label, float(value)) for label, value in EXPECTED_POINTS[symbol]]:
                problems.append(f"{symbol}: scale points {found}, expected {EXPECTED_POINTS[symbol]}")
    missing = set(EXPECTED_POINTS) - {s.rstrip(">").rsplit(":", 1)[-1] for s in graph}
    problems += [f"{symbol}: not described" for symbol in sorted(missing)]
    return problems


def check_validator(bundle):
    run = subprocess.run(["lv2_validate", f"{bundle}/manifest.ttl", f"{bundle}/dsp.ttl", f"{bundle}/ui.ttl"],
                         capture_output=True, text=True)
    lines = (run.stdout + run.stderr).splitlines()
    problems = []
    for i, line in enumerate(lines):
        if not (line.startswith("error:") or line.startswith("warning:")):
            continue
        detail = [l.strip() for l in lines[i + 1:i + 4]]
        if not any(line.endswith(text) and prop in detail for text, prop in KNOWN_MESSAGES):
            problems.append(" ".join([line] + detail))
    return problems


def main():
    bundle = sys.argv[1]
    problems = check_scale_points(bundle) + check_validator(bundle)
    for p in problems[:20]:
        print(p)
    if len(problems) > 20:
        print(f"... and {len(problems) - 20} more")
    print("the LV2 description is sound" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
