#!/usr/bin/env python3
"""Writes the hand-made part of the fuzz targets' seed corpora (corpus/<target>/).

The saved states come from the plug-in itself: each state target writes its default
input when started with CORVANE_FUZZ_WRITE_SEED=<file> (see FuzzSupport.h); this script
derives variants from those files and writes the MIDI, bank and MIDI file seeds.
"""
import base64
import pathlib
import re
import struct

here = pathlib.Path(__file__).resolve().parent
corpus = here / "corpus"


def write(target, name, data):
    path = corpus / target / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def state_block(xml):
    """The framework's binary state block: magic, size, the XML text and its terminating zero."""
    text = xml.encode() + b"\0"
    return struct.pack("<II", 0x21324356, len(text)) + text


def xml_of(block):
    size = struct.unpack_from("<I", block, 4)[0]
    return block[8:8 + size].rstrip(b"\0").decode()


# Saved states: the default one (written by the state target) and variants of it.
default_xml = xml_of((corpus / "state" / "default-state").read_bytes())


def with_params(xml, **values):
    for key, value in values.items():
        xml = re.sub(r'(<PARAM id="%s" value=")[^"]*"' % key, r'\g<1>%s"' % value, xml)
    return xml


variants = {
    "user-voice-moog-filter": with_params(default_xml, voice="250.0", filterType="1.0", filterResonance="1.0", sub="2.0"),
    "every-filter-high-pass": with_params(default_xml, filterType="5.0", filterMode="1.0", filterCutoff="20000.0", gain="12.0"),
    "out-of-range-values": with_params(default_xml, voice="99999.0", tuning="-1e30", filterCutoff="nan", attack1="-5"),
    "edit-buffer-damaged": default_xml.replace('editBuffer="01', 'editBuffer="zz'),
}
for name, xml in variants.items():
    write("state", name, state_block(xml))

# The LV2 target: a mode byte (0 the block as base64, 1 raw text for the base64 decoder, 2 a program number).
default_block = (corpus / "state" / "default-state").read_bytes()
write("lv2_state", "block-as-base64", b"\0" + default_block)
write("lv2_state", "base64-text", b"\1" + base64.b64encode(default_block))
write("lv2_state", "program-12", b"\2" + struct.pack("<i", 12))

# The VST3 target: the component stream without the wrapper's trailer, as older hosts saved it.
write("vst3_state", "block-without-trailer", default_block)

# Raw MIDI programs (see MidiStreamFuzz.cpp): step 0 API event (position, length, bytes),
# 1 serial bytes (position, length, bytes), 2 parameter (index, value), 3 block (two size bytes).
API, SERIAL, PARAM, BLOCK = 0, 1, 2, 3


def api(pos, *b):
    return bytes([API, pos, len(b)] + list(b))


def serial(pos, *b):
    return bytes([SERIAL, pos, len(b)] + list(b))


def block(n):
    return bytes([BLOCK, n & 0xFF, n >> 8])


write("midi_stream", "chord-and-release", api(0, 0x90, 60, 100) + api(10, 0x90, 64, 90) + block(256)
      + api(5, 0x80, 60, 0) + api(6, 0x80, 64, 0) + block(256))
write("midi_stream", "running-status", serial(0, 0x90, 60, 100, 64, 100, 67, 100) + block(128)
      + serial(3, 0x80, 60, 0, 64, 0, 67, 0) + block(128))
write("midi_stream", "bend-wheel-sustain", api(0, 0x90, 69, 127) + api(1, 0xE0, 0, 0x7F) + api(2, 0xB0, 1, 127)
      + api(3, 0xB0, 64, 127) + block(300) + api(0, 0xE0, 0, 0x40) + api(0, 0xB0, 64, 0) + block(300))
write("midi_stream", "program-changes", api(0, 0xC0, 5) + block(64) + api(0, 0xC0, 127) + api(1, 0x90, 50, 80) + block(64))
write("midi_stream", "sysex-and-truncated", serial(0, 0xF0, 0x43, 0x10, 0x4C, 0xF7, 0x90, 60) + api(0, 0x90)
      + api(1, 0xF0, 1, 2) + serial(2, 0xF8, 0x90, 0xFE, 61, 100) + block(64))
write("midi_stream", "automation", api(0, 0x90, 60, 100) + bytes([PARAM, 15, 40, PARAM, 17, 255, PARAM, 18, 255])
      + block(100) + bytes([PARAM, 0, 200, PARAM, 14, 255]) + block(100))

# USER bank files.
def bank(slots):
    entries = []
    for name, voice, reverb, portamento, sub in slots:
        entries.append('{"name": "%s", "voice": "%s", "reverb": %s, "portamento": %s, "sub": %d}'
                       % (name, voice, str(reverb).lower(), str(portamento).lower(), sub))
    return ('{"format": "Corvane user bank", "version": 1, "slots": [\r\n' + ",\r\n".join(entries) + "]}").encode()


voice = re.search(r'editBuffer="([0-9a-f]{64})"', default_xml).group(1)
write("user_bank", "three-slots", bank([("BRASS", voice, False, False, 0), ("PAD #2", voice, True, True, 2),
                                          ("INIT", voice, False, True, 1)]))
write("user_bank", "full-bank", bank([("SLOT %d" % i, voice, i % 2 == 0, i % 3 == 0, i % 3) for i in range(100)]))
write("user_bank", "odd-values", bank([("lower case & long name over sixteen", voice.upper(), True, False, 7),
                                         ("", voice[:62], False, False, -1)]))

# MIDI files: the renderer's own test files.
for f in (here / ".." / ".." / "tools" / "render" / "testdata").glob("*.mid"):
    write("midi_file", f.name, f.read_bytes())
