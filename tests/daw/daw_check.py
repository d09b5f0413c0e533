#!/usr/bin/env python3
"""Plays the built Corvane bundles in Ardour 7, headless, and checks what comes out.

Each check builds its own Ardour session through ardour7-lua on the dummy audio backend
(ardour_session.lua beside this file does the session work), exports it, and compares the
export with what corvane-render gives for the same notes and settings, or with the export
of the same session reopened. Ardour runs with a private HOME and private XDG folders that
are removed afterwards, so neither the user's Ardour configuration nor Corvane's USER bank
is read or written.

Ardour 7.3's headless sessions often end abnormally (heap corruption during or after an
export, a port registered twice while a track is added), also with no Corvane in them; a
run that ends abnormally, or whose export holds samples no output stage could produce, is
repeated. A check fails only on a run that completed and gave the wrong result, or when no
run completes at all.

Exit codes: 0 passed, 1 failed, 77 skipped (Ardour cannot run here)."""

import argparse
import base64
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import audio_analysis as audio  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION_SCRIPT = os.path.join(HERE, "ardour_session.lua")
SKIP = 77
RATE = 48000
ATTEMPTS = 12

# The export preset Ardour is given: its own 32-bit float WAV format (no dither, no
# normalising), at the session rate.
EXPORT_PRESET_ID = "4e1b0f3c-8d2a-4f7e-9b61-3c5d2a7e0f19"
EXPORT_FORMAT_ID = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"  # Ardour's "BWAV 32float Export"

# A4 held for two beats (one second at Ardour's default 120 BPM), velocity 100.
NOTE = 69
VELOCITY = 100
NOTE_BEATS = 2
EXPORT_SECONDS = 2
# Measured stretch: the sustained part of the note, clear of its onset and of its release.
WINDOW = (0.25, 0.95)

# Tolerances. The same notes through the same processor should agree to well within these;
# the host's latency compensation shifts the export a few milliseconds against the direct
# render, so levels and spectra are compared over a stretch, not sample by sample.
PITCH_CENTS = 2.0
NOMINAL_CENTS = 3.0  # A4 against 440 Hz: the chip's frequency steps allow that much
LEVEL_DB = 0.5
CENTROID_RATIO = 0.03

STATE_MAGIC = b"VC2!"


class Skip(Exception):
    pass


class CheckFailed(Exception):
    pass


def log(*words):
    print(*words, flush=True)


# --------------------------------------------------------------------------------------
# Ardour


class Ardour:
    """Runs ardour7-lua sessions with a private home, and the VST3 scanner."""

    def __init__(self, workdir, fmt, bundle, lv2_uri):
        self.workdir = workdir
        self.format = fmt
        self.bundle = os.path.abspath(bundle)
        self.lv2_uri = lv2_uri
        self.lua = shutil.which("ardour7-lua")
        if self.lua is None:
            raise Skip("ardour7-lua is not installed (Debian package ardour)")
        home = os.path.join(workdir, "home")
        self.env = dict(os.environ)
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        })
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                    "XDG_RUNTIME_DIR"):
            os.makedirs(self.env[key], mode=0o700, exist_ok=True)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        # Only the built bundle: an installed copy elsewhere must not stand in for it. Without
        # other LV2 plug-ins Ardour also finds no synth for its MIDI auditioner.
        if fmt == "LV2":
            self.env["LV2_PATH"] = os.path.dirname(self.bundle)
        else:
            self.env["LV2_PATH"] = os.path.join(workdir, "no-lv2")
            self.env["VST3_PATH"] = os.path.dirname(self.bundle)
        export_dir = os.path.join(self.env["XDG_CONFIG_HOME"], "ardour7", "export")
        os.makedirs(export_dir, exist_ok=True)
        with open(os.path.join(export_dir, "corvane-test.preset"), "w") as f:
            f.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="{EXPORT_PRESET_ID}" name="Corvane test float WAV">
  <ExportFormat id="{EXPORT_FORMAT_ID}"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
""")
        self.runs = 0
        self.abnormal = 0
        # Ardour's sessions use only VST3 plug-ins its scanner has described in its cache; the
        # window-less session never scans, so the scan runs first, as Ardour's GUI runs it.
        self.scan = self.scan_vst3() if fmt == "VST3" else None

    @property
    def plugin_id(self):
        return self.lv2_uri if self.format == "LV2" else "Corvane"

    def scan_vst3(self):
        """Runs Ardour's VST3 scanner on the built bundle, as Ardour does before using it."""
        scanner = "/usr/lib/ardour7/ardour-vst3-scanner"
        if not os.path.exists(scanner):
            raise Skip("ardour-vst3-scanner is not installed")
        env = dict(self.env)
        env["LD_LIBRARY_PATH"] = "/usr/lib/ardour7" + (
            ":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
        result = subprocess.run([scanner, "-f", "-v", self.bundle], env=env, capture_output=True,
                                text=True, timeout=120, errors="replace")
        return result.returncode, result.stdout + result.stderr

    def session(self, mode, session_dir, **options):
        """Runs one session and returns its report lines as (key, [values]) pairs. Runs that
        end abnormally are repeated; a create run starts from an empty folder each time, a
        reopen run from a copy of the saved session."""
        args = [f"mode={mode}", f"dir={session_dir}", f"name={os.path.basename(session_dir)}"]
        if mode == "create":
            args += [f"format={self.format}", f"plugin={self.plugin_id}"]
        for key, value in options.items():
            if key in ("params", "notes", "probes"):
                args += [f"{key[:-1]}={v}" for v in value]
            elif value is not None:
                args.append(f"{key}={value}")
        if "export" in options:
            args.append(f"export_preset={EXPORT_PRESET_ID}")

        pristine = None
        if mode == "reopen":
            pristine = session_dir + ".saved"
            shutil.rmtree(pristine, ignore_errors=True)
            shutil.copytree(session_dir, pristine, symlinks=True)

        last_output = ""
        for attempt in range(1, ATTEMPTS + 1):
            shutil.rmtree(session_dir, ignore_errors=True)
            if pristine:
                shutil.copytree(pristine, session_dir, symlinks=True)
            export = options.get("export")
            if export and os.path.exists(export):
                os.remove(export)

            self.runs += 1
            try:
                result = subprocess.run([self.lua, SESSION_SCRIPT] + args, env=self.env,
                                        cwd=self.workdir, capture_output=True, text=True,
                                        timeout=180, errors="replace")
                output = result.stdout + result.stderr
                code = result.returncode
            except subprocess.TimeoutExpired as e:
                output = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else ""
                code = "timeout"
            reports = parse_reports(output)
            keys = [k for k, _ in reports]
            errors = [v for k, v in reports if k == "error"]

            if errors and any(e[0] in ("no dummy audio backend", "the audio engine did not start")
                              for e in errors):
                raise Skip("Ardour cannot run here: " + errors[0][0])
            if code == 0 and keys and keys[-1] == "done":
                damage = export_damage(export) if export else None
                if damage is None:
                    if pristine:
                        shutil.rmtree(pristine, ignore_errors=True)
                    return reports
                last_output = output
                log(f"  Ardour run {attempt} wrote a damaged export ({damage}); repeating it")
            elif errors or code == 1:
                # The session script refused or failed: a real answer, not a crash.
                what = errors[0][0] if errors else "the session script failed"
                raise CheckFailed(f"Ardour session: {what}\n{tail(output)}")
            else:
                last_output = output
                said = [l for l in tail(output, 3).splitlines() if l.strip()]
                log(f"  Ardour run {attempt} ended abnormally (exit {code}; last said: "
                    f"{' | '.join(said)[:200]}); repeating it")
            self.abnormal += 1
        raise CheckFailed(f"no Ardour run completed in {ATTEMPTS} attempts; the last one said:\n"
                          + tail(last_output))


def tail(text, lines=25):
    kept = [l for l in text.splitlines() if "Ignored format" not in l]
    return "\n".join(kept[-lines:])


def parse_reports(output):
    reports = []
    for line in output.splitlines():
        if line.startswith("corvane-daw\t"):
            words = line.split("\t")
            reports.append((words[1], words[2:]))
    return reports


def report_values(reports, key):
    return [v for k, v in reports if k == key]


def export_damage(path):
    """Why an export cannot be a completed render: missing, empty, or holding samples no
    output stage could produce (Corvane soft-clips everything to below 1)."""
    if not os.path.exists(path):
        return "no file"
    try:
        _, channels = audio.read_wav(path)
    except ValueError as e:
        return str(e)
    if not channels or not channels[0]:
        return "no samples"
    for samples in channels:
        for x in samples:
            if not math.isfinite(x) or abs(x) > 1.0:
                return f"sample {x!r}"
    return None


# --------------------------------------------------------------------------------------
# Corvane's own render, the reference


def write_note_file(path, note, velocity, beats):
    """A type-0 Standard MIDI File at 120 BPM holding one note, as the Ardour region does."""
    ticks = 480

    def vlq(value):
        out = [value & 0x7F]
        value >>= 7
        while value:
            out.insert(0, (value & 0x7F) | 0x80)
            value >>= 7
        return bytes(out)

    events = (vlq(0) + b"\xff\x51\x03" + (500000).to_bytes(3, "big")
              + vlq(0) + bytes([0x90, note, velocity])
              + vlq(beats * ticks) + bytes([0x80, note, 0])
              + vlq(0) + b"\xff\x2f\x00")
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks))
        f.write(b"MTrk" + struct.pack(">I", len(events)) + events)


def render_reference(render_tool, workdir, name, parameters=(), voice=None):
    midi = os.path.join(workdir, "note.mid")
    if not os.path.exists(midi):
        write_note_file(midi, NOTE, VELOCITY, NOTE_BEATS)
    out = os.path.join(workdir, name + ".wav")
    command = [render_tool, "-o", out, "-r", str(RATE), "-t",
               str(EXPORT_SECONDS - NOTE_BEATS * 0.5), "-f"]
    if voice is not None:
        command += ["-v", str(voice)]
    for p in parameters:
        command += ["-p", p]
    command.append(midi)
    env = dict(os.environ, HOME=os.path.join(workdir, "render-home"))
    result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    if result.returncode != 0:
        raise CheckFailed(f"corvane-render failed: {result.stderr.strip()}")
    return out


# --------------------------------------------------------------------------------------
# Measurements


class Sound:
    """Pitch, level and brightness of the measured stretch of a render."""

    def __init__(self, path, label):
        rate, channels = audio.read_wav(path)
        if rate != RATE:
            raise CheckFailed(f"{label}: rendered at {rate} Hz, expected {RATE}")
        start, end = (int(t * rate) for t in WINDOW)
        self.label = label
        self.channels = channels
        left = channels[0][start:end]
        self.level_db = audio.rms_db(left)
        spectrum = audio.Spectrum(left, rate, pad_to=1 << 16)
        expected = audio.note_hz(NOTE)
        self.pitch_hz = spectrum.peak_frequency(expected / 2 ** (1 / 12), expected * 2 ** (1 / 12))
        self.centroid_hz = spectrum.centroid()
        self.fundamental_share = (spectrum.band_energy(self.pitch_hz, 20.0)
                                  / max(spectrum.total_energy(), 1e-30))

    def describe(self):
        return (f"{self.label}: pitch {self.pitch_hz:.3f} Hz "
                f"({audio.cents(self.pitch_hz, audio.note_hz(NOTE)):+.2f} cents from A4), "
                f"level {self.level_db:.2f} dB RMS, centroid {self.centroid_hz:.1f} Hz, "
                f"fundamental {100 * self.fundamental_share:.2f}% of the energy")


def same_sound(sound, reference, what):
    """The failures, if any, of sound against reference in pitch, level and brightness."""
    problems = []
    cents = audio.cents(sound.pitch_hz, reference.pitch_hz)
    if abs(cents) > PITCH_CENTS:
        problems.append(f"{what}: pitch {cents:+.2f} cents from {reference.label} "
                        f"(tolerance {PITCH_CENTS})")
    level = sound.level_db - reference.level_db
    if not abs(level) <= LEVEL_DB:
        problems.append(f"{what}: level {level:+.2f} dB from {reference.label} "
                        f"(tolerance {LEVEL_DB} dB)")
    ratio = sound.centroid_hz / reference.centroid_hz - 1.0
    if abs(ratio) > CENTROID_RATIO:
        problems.append(f"{what}: centroid {100 * ratio:+.1f}% from {reference.label} "
                        f"(tolerance {100 * CENTROID_RATIO:.0f}%)")
    return problems


def channels_match(sound):
    """Corvane copies its one signal to both outputs; Ardour's panner keeps them at unity."""
    if len(sound.channels) != 2:
        return [f"{sound.label}: {len(sound.channels)} channels, expected 2"]
    worst = max(abs(a - b) for a, b in zip(*sound.channels))
    return [] if worst <= 1e-6 else [f"{sound.label}: left and right differ by up to {worst:.3g}"]


# --------------------------------------------------------------------------------------
# Plug-in state from a saved session


def saved_state(session_dir, snapshot):
    """The plug-in state Ardour saved in a session snapshot: (the bytes Ardour keeps, the
    Corvane state block inside them, the plug-in's node in the session file). Ardour keeps an
    LV2 state in a state.ttl file of its own (the wrapper stores Corvane's block as text in
    the framework's base 64) and a VST3 state in the session file, as a preset chunk that
    holds the component state (Corvane's block and the wrapper's trailer)."""
    path = os.path.join(session_dir, snapshot + ".ardour")
    root = ElementTree.parse(path).getroot()
    for processor in root.iter("Processor"):
        lv2 = processor.find("lv2")
        if lv2 is not None and lv2.get("state-dir"):
            ttl = os.path.join(session_dir, "plugins", processor.get("id"), lv2.get("state-dir"),
                               "state.ttl")
            with open(ttl, encoding="utf-8") as f:
                match = re.search(r'StateString>\s+"([^"]*)"', f.read())
            if not match:
                raise CheckFailed(f"no Corvane state string in {ttl}")
            raw = juce_base64(match.group(1))
            return raw, raw, lv2
        vst3 = processor.find("vst3")
        if vst3 is not None:
            chunk = vst3.find("chunk")
            if chunk is None or not (chunk.text or "").strip():
                raise CheckFailed(f"no VST3 state chunk in {path}")
            raw = base64.b64decode(chunk.text.strip())
            start = raw.find(STATE_MAGIC)
            if start < 0:
                raise CheckFailed("the VST3 state chunk holds no Corvane state block")
            length = struct.unpack_from("<I", raw, start + 4)[0]
            return raw, raw[start:start + 8 + length + 1], vst3
    raise CheckFailed(f"no Corvane processor in {path}")


def juce_base64(text):
    """Decodes the framework's own base-64 form (MemoryBlock::toBase64Encoding): the byte
    count, a dot, then six bits a character from ".ABC...xyz0123456789+", lowest bits first."""
    text = "".join(text.split())
    count_text, _, body = text.partition(".")
    count = int(count_text)
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = 0
    nbits = 0
    out = bytearray()
    for ch in body:
        bits |= alphabet.index(ch) << nbits
        nbits += 6
        while nbits >= 8 and len(out) < count:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if len(out) != count:
        raise CheckFailed(f"state string holds {len(out)} of its {count} bytes")
    return bytes(out)


def state_parameters(block):
    """The parameter values and the edit buffer of a Corvane state block."""
    if block[:4] != STATE_MAGIC:
        raise CheckFailed("not a Corvane state block")
    length = struct.unpack_from("<I", block, 4)[0]
    root = ElementTree.fromstring(block[8:8 + length].rstrip(b"\0"))
    values = {p.get("id"): p.get("value") for p in root.iter("PARAM")}
    return values, root.get("editBuffer")


def as_number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def state_differences(before, after):
    values_a, voice_a = state_parameters(before)
    values_b, voice_b = state_parameters(after)
    lines = [f"  {key}: {values_a.get(key)} -> {values_b.get(key)}"
             for key in sorted(set(values_a) | set(values_b)) if values_a.get(key) != values_b.get(key)]
    if voice_a != voice_b:
        lines.append(f"  editBuffer: {voice_a} -> {voice_b}")
    return lines


# --------------------------------------------------------------------------------------
# The checks


def control_value(fmt, plain, low, high, logarithmic=False):
    """The value of a control as Ardour takes it: LV2 controls in the parameter's own units,
    VST3 controls normalised to 0..1."""
    if fmt == "LV2":
        return f"{plain:g}"
    if logarithmic:
        return f"{math.log(plain / low) / math.log(high / low):.9f}"
    return f"{(plain - low) / (high - low):.9f}"


def check_discovered(ardour, args, workdir):
    problems = []
    if ardour.scan is not None:
        code, output = ardour.scan
        log(tail(output, 12))
        if code != 0:
            problems.append(f"ardour-vst3-scanner exited {code} on {ardour.bundle}")
    labels = ("Factory 00 Synth Brass", "Factory 99 Sine Wave", "Techno/Electro 50 CRYSTAL",
              "User 00 INIT")
    reports = ardour.session("create", os.path.join(workdir, "discover"), probes=labels)
    plugins = [v for v in report_values(reports, "plugin") if v[0] == "Corvane"]
    for p in plugins:
        log(f"  Ardour lists {p[0]} ({p[1]}) at {p[2]}, instrument: {p[3]}")
    if not plugins:
        problems.append(f"Ardour lists no {ardour.format} plug-in named Corvane")
    elif plugins[0][3] != "true":
        problems.append("Ardour does not take Corvane for an instrument")
    if ardour.format == "LV2" and plugins and plugins[0][1] != ardour.lv2_uri:
        problems.append(f"LV2 URI {plugins[0][1]}, expected {ardour.lv2_uri}")
    # Ardour names no path for LV2 plug-ins; LV2_PATH holds the built bundle alone.
    if ardour.format == "VST3" and plugins and not plugins[0][2].startswith(ardour.bundle + os.sep):
        problems.append(f"Ardour loads Corvane from {plugins[0][2]}, not from the built bundle")
    listed = [v[0] for v in report_values(reports, "preset")]
    log(f"  the plug-in's description lists {len(listed)} presets: {listed[:2]} ... {listed[-1:]}")
    offered = {v[0]: v[1] for v in report_values(reports, "offers-preset")}
    for label in labels:
        if label in offered:
            log(f"  the instance offers {label!r} as {offered[label]}")
        else:
            problems.append(f"the plug-in offers no preset {label!r}")
    instrument = report_values(reports, "instrument")
    log(f"  instrument on the track: {instrument}")
    return problems


def check_pitch_level(ardour, args, workdir):
    export = os.path.join(workdir, "out", "default.wav")
    ardour.session("create", os.path.join(workdir, "default"), length=EXPORT_SECONDS,
                   notes=[f"{NOTE}:{VELOCITY}:0:{NOTE_BEATS}"], export=export)
    sound = Sound(export, "Ardour export")
    reference = Sound(render_reference(args.render, workdir, "default"), "corvane-render")
    log("  " + sound.describe())
    log("  " + reference.describe())
    problems = same_sound(sound, reference, "FACTORY 00 through Ardour")
    problems += channels_match(sound)
    nominal = audio.cents(sound.pitch_hz, audio.note_hz(NOTE))
    if abs(nominal) > NOMINAL_CENTS:
        problems.append(f"A4 sounds {nominal:+.2f} cents from 440 Hz (tolerance {NOMINAL_CENTS})")
    if sound.level_db < -40.0:
        problems.append(f"the note is almost silent ({sound.level_db:.1f} dB)")
    return problems


def check_parameter(ardour, args, workdir):
    cutoff = 400.0
    # Ardour 7.3 offers neither format's choices by name: the LV2 property as a number from
    # 0 to 5, the VST3 parameter normalised. 1 is "Moog".
    params = ["Filter Type=" + control_value(ardour.format, 1, 0, 5),
              "Filter Cutoff=" + control_value(ardour.format, cutoff, 20.0, 20000.0, logarithmic=True)]
    export = os.path.join(workdir, "out", "filtered.wav")
    reports = ardour.session("create", os.path.join(workdir, "filtered"), length=EXPORT_SECONDS,
                             notes=[f"{NOTE}:{VELOCITY}:0:{NOTE_BEATS}"], export=export,
                             params=params)
    for v in report_values(reports, "control"):
        if v[0] in ("Filter Type", "Filter Cutoff"):
            log(f"  Ardour shows {v[0]} = {v[1]} (range {v[2]} to {v[3]})")
    sound = Sound(export, "Ardour export")
    filtered = Sound(render_reference(args.render, workdir, "filtered",
                                      ["filterType=Moog", f"filterCutoff={cutoff:g}"]),
                     "corvane-render with the Moog filter at 400 Hz")
    plain = Sound(render_reference(args.render, workdir, "default"), "corvane-render unfiltered")
    for s in (sound, filtered, plain):
        log("  " + s.describe())
    problems = same_sound(sound, filtered, "Moog filter at 400 Hz set through Ardour")
    if sound.centroid_hz > 0.8 * plain.centroid_hz:
        problems.append(f"the filter set through Ardour leaves the centroid at "
                        f"{sound.centroid_hz:.0f} Hz against {plain.centroid_hz:.0f} Hz unfiltered")
    return problems


SINE_PRESET = "Factory 99 Sine Wave"


def check_program(ardour, args, workdir):
    session = os.path.join(workdir, "program")
    export = os.path.join(workdir, "out", "program.wav")
    reports = ardour.session("create", session, length=EXPORT_SECONDS,
                             notes=[f"{NOTE}:{VELOCITY}:0:{NOTE_BEATS}"], export=export,
                             preset=SINE_PRESET, snapshot="")
    for v in report_values(reports, "last-preset"):
        log(f"  Ardour's last preset: {v[0]!r} ({v[1]})")
    _, block, node = saved_state(session, "program")
    # Ardour keeps whether the plug-in changed since its preset was loaded; the session file
    # is the only place its Lua interface lets one see it.
    log(f"  saved session: last preset {node.get('last-preset-label')!r}, "
        f"parameter changed since: {node.get('parameter-changed-since-last-preset')}")
    values, _ = state_parameters(block)
    log(f"  saved state: voice {values.get('voice')}, totalLevel {values.get('totalLevel')}")
    # What Ardour shows of the values the preset loaded (the plug-in sets them itself).
    for v in report_values(reports, "control"):
        if v[0] in ("Program", "Total Level"):
            log(f"  Ardour shows {v[0]} = {v[1]} (range {v[2]} to {v[3]})")
    sound = Sound(export, "Ardour export")
    sine = Sound(render_reference(args.render, workdir, "sine", voice=99), "corvane-render voice 99")
    brass = Sound(render_reference(args.render, workdir, "default"), "corvane-render voice 0")
    for s in (sound, sine, brass):
        log("  " + s.describe())
    problems = same_sound(sound, sine, f"{SINE_PRESET} chosen through Ardour")
    if sound.fundamental_share < 0.99:
        problems.append(f"{SINE_PRESET} is no sine: its fundamental carries "
                        f"{100 * sound.fundamental_share:.2f}% of the energy")
    last = report_values(reports, "last-preset")
    if not last or last[-1][0] != SINE_PRESET:
        problems.append(f"Ardour's last preset is {last[-1][0] if last else None!r}")
    # The values the program brings are its own: nothing was edited after it was loaded.
    if node.get("parameter-changed-since-last-preset") != "0":
        problems.append("Ardour marks the preset as modified right after loading it "
                        f"(parameter-changed-since-last-preset={node.get('parameter-changed-since-last-preset')!r})")
    return problems


def check_reopen(ardour, args, workdir):
    session = os.path.join(workdir, "reopen")
    name = os.path.basename(session)
    before = os.path.join(workdir, "out", "before.wav")
    after = os.path.join(workdir, "out", "after.wav")
    attack = control_value(ardour.format, 40, 0, 63)
    ardour.session("create", session, length=EXPORT_SECONDS,
                   notes=[f"{NOTE}:{VELOCITY}:0:{NOTE_BEATS}"], export=before,
                   preset=SINE_PRESET, params=[f"Attack OP1={attack}"], snapshot="")
    saved_raw, saved_block, _ = saved_state(session, name)
    ardour.session("reopen", session, length=EXPORT_SECONDS, export=after, snapshot="reopened")
    reopened_raw, reopened_block, _ = saved_state(session, "reopened")

    log(f"  plug-in state saved: {len(saved_raw)} bytes (Corvane block {len(saved_block)}), "
        f"after reopening: {len(reopened_raw)} bytes (Corvane block {len(reopened_block)})")
    problems = []
    values, voice = state_parameters(saved_block)
    log(f"  saved state: voice {values.get('voice')}, attack1 {values.get('attack1')}, "
        f"totalLevel {values.get('totalLevel')}, editBuffer {voice}")
    if as_number(values.get("voice")) != 99 or as_number(values.get("attack1")) != 40:
        problems.append(f"the saved state holds voice {values.get('voice')} and Attack OP1 "
                        f"{values.get('attack1')}, expected 99 and 40")
    if reopened_raw != saved_raw:
        differences = state_differences(saved_block, reopened_block)
        problems.append("the plug-in state after reopening differs from the saved one"
                        + ("".join("\n" + d for d in differences) if differences
                           else " (outside Corvane's block)"))
    first = Sound(before, "export before saving")
    second = Sound(after, "export after reopening")
    for s in (first, second):
        log("  " + s.describe())
    problems += same_sound(second, first, "the reopened session")
    return problems


CHECKS = {
    "discovered": check_discovered,
    "pitch-level": check_pitch_level,
    "parameter": check_parameter,
    "program": check_program,
    "reopen": check_reopen,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--format", choices=("LV2", "VST3"), required=True)
    parser.add_argument("--check", choices=sorted(CHECKS), required=True)
    parser.add_argument("--bundle", required=True, help="the built Corvane.lv2 or Corvane.vst3")
    parser.add_argument("--lv2-uri", default="https://hollowmere.audio/plugins/corvane")
    parser.add_argument("--render", required=True, help="the built corvane-render")
    parser.add_argument("--keep", action="store_true", help="keep the working folder")
    args = parser.parse_args()

    if not os.path.exists(args.bundle):
        log(f"no built bundle at {args.bundle}")
        return 1
    workdir = tempfile.mkdtemp(prefix=f"corvane-daw-{args.format.lower()}-{args.check}-")
    os.makedirs(os.path.join(workdir, "out"))
    try:
        ardour = Ardour(workdir, args.format, args.bundle, args.lv2_uri)
        log(f"{args.format} {args.check}: Ardour with a private home in {workdir}")
        problems = CHECKS[args.check](ardour, args, workdir)
        log(f"  Ardour runs: {ardour.runs}, of which ended abnormally and were repeated: "
            f"{ardour.abnormal}")
    except Skip as e:
        log(f"skipped: {e}")
        return SKIP
    except CheckFailed as e:
        problems = [str(e)]
    finally:
        if args.keep:
            log(f"kept {workdir}")
        else:
            shutil.rmtree(workdir, ignore_errors=True)

    for p in problems:
        log("FAIL " + p)
    if not problems:
        log("passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
