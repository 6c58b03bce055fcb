#!/usr/bin/env python3
"""Writes the 139 factory preset files into resources/presets/<folder>/<name>.zav,
and their order of embedding into resources/presets/FactoryPresets.txt.

Each preset is designed below as two voices and a global section. A voice is
    V(wave, orvel, rate, depth, detune, weave, space, swirl, pan, level)
where rate is a free rate in Hz, or a tempo division name ("1/8D", "1 Bar") that
switches the voice to tempo sync. The global section is
    G(mix, width, hpf, lpf, tilt=, depth=, sat=, vintage=, limiter=, level=)
with hpf 0 and lpf 20001 meaning Off. Four presets are fixed texts (FIXED).

Usage: make_factory_presets.py <resources/presets folder>
"""

import math
import os
import sys

WAVES = {"sine": 0, "tri": 1, "saw": 2, "square": 3, "random": 4}
DIVISIONS = ["1/64", "1/64D", "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T", "1/8",
             "1/8D", "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1 Bar", "2 Bars"]

SLOT_IDS = ["powerOne", "phaseOne", "timeOne", "waveformOne", "orvelOne", "rateOne", "rateBpmOne",
            "depthOne", "detuneOne", "reactOne", "spaceOne", "swirlOne", "panOne", "levelOne",
            "powerTwo", "phaseTwo", "timeTwo", "waveformTwo", "orvelTwo", "rateTwo", "rateBpmTwo",
            "depthTwo", "detuneTwo", "reactTwo", "spaceTwo", "swirlTwo", "panTwo", "levelTwo",
            "level", "mix", "depth", "tilt", "sat", "width", "hpf", "lpf", "vintage", "safeLimiterMode"]


def rate_position(hz):
    """Position 0..1 on the two-part rate scale: 0.01 Hz at 0, 0.3 Hz at 0.5, 50 Hz at 1."""
    hz = min(max(hz, 0.01), 50.0)
    if hz <= 0.3:
        x = math.log(hz / 0.01) / math.log(30.0) * 0.5
    else:
        x = math.log(hz / 0.3) / math.log(50.0 / 0.3) * 0.5 + 0.5
    return round(x, 4)


def num(value, places=4):
    text = ("%." + str(places) + "f") % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


class V:
    def __init__(self, wave, orvel, rate, depth, detune, weave, space, swirl, pan, level=0.0, power=1):
        self.wave, self.orvel, self.rate = WAVES[wave], orvel, rate
        self.depth, self.detune, self.weave = depth, detune, weave
        self.space, self.swirl, self.pan, self.level, self.power = space, swirl, pan, level, power

    def values(self, default_rate):
        synced = isinstance(self.rate, str)
        return [
            str(self.power), "0", "1" if synced else "0", str(self.wave), str(self.orvel),
            num(default_rate if synced else rate_position(self.rate)),
            num(DIVISIONS.index(self.rate) / 18.0, 6) if synced else "0.666667",
            num(self.depth, 3), num(self.detune, 3), num(self.weave, 3), num(self.space, 1),
            num(self.swirl, 3), num(self.pan, 3), num(self.level, 2),
        ]


def G(mix, width, hpf, lpf, tilt=0.0, depth=0.0, sat=0.0, vintage=0, limiter=1, level=0.0):
    return [num(level, 2), num(mix, 3), num(depth, 2), num(tilt, 2), num(sat, 3), num(width, 3),
            str(int(hpf)), str(int(lpf)), str(vintage), str(limiter)]


AGGRO = 2
OFF_HPF = 0
OFF_LPF = 20001

# Folder order and preset order of the factory table.
PRESETS = {
    "Bass": [
        # Wet path high-passed so the fundamental stays dry and centred.
        ("Bass Micro Shift", V("sine", 0, 0.35, 0.25, 0.18, 0, 7, 0.05, -0.2), V("tri", 0, 0.42, 0.28, 0.22, 0, 11, 0.05, 0.2),
         G(0.45, 1.1, 180, 9000, tilt=0.5, depth=-2)),
        ("Bass Safe Width", V("sine", 0, 0.25, 0.3, 0.2, 0, 9, 0.06, -0.35), V("sine", 0, 0.31, 0.32, 0.25, 0, 14, 0.06, 0.35),
         G(0.5, 1.35, 220, 12000, depth=-3)),
        ("Dark BBD Bass", V("tri", 0, 0.5, 0.45, 0.35, 0, 8, 0.12, -0.25), V("tri", 0, 0.62, 0.4, 0.3, 0, 12, 0.1, 0.25),
         G(0.5, 1.0, 150, 4200, tilt=-2.5, depth=-1.5, sat=0.12, vintage=1)),
        ("Fuzz Bass Double", V("tri", 0, 0.8, 0.35, 0.45, 0, 18, 0.15, -0.4), V("sine", 0, 1.1, 0.3, 0.5, 0, 26, 0.12, 0.4),
         G(0.55, 1.25, 250, 7000, tilt=1, depth=-2, sat=0.35, limiter=AGGRO, level=-1.5)),
        ("Mono Moon", V("sine", 0, 0.18, 0.4, 0.25, 0, 10, 0.08, -0.1), V("sine", 0, 0.22, 0.35, 0.2, 0, 15, 0.08, 0.1),
         G(0.4, 0.6, 160, 8000, depth=-1)),
        ("Pick Bass Growl", V("tri", 0, 0.9, 0.35, 0.3, 0, 6, 0.1, -0.3), V("tri", 0, 1.2, 0.3, 0.35, 0, 9, 0.1, 0.3),
         G(0.45, 1.15, 200, 10000, tilt=1.5, sat=0.2, level=-1)),
        ("Rubber Low End", V("sine", 1, 1.6, 0.5, 0.4, 0, 5, 0.08, -0.2, -1), V("sine", 0, 2.0, 0.45, 0.35, 0, 8, 0.08, 0.2),
         G(0.4, 1.0, 140, 6000, depth=-2.5)),
        ("Synth Bass Liquid", V("tri", 1, 0.45, 0.6, 0.5, 0.25, 12, 0.15, -0.45, -1), V("sine", 0, 0.55, 0.55, 0.55, 0.25, 19, 0.18, 0.45),
         G(0.55, 1.4, 200, 14000, tilt=1, depth=-2)),
        # The one preset with voice Two switched off: a single wide voice above the bass.
        ("Wide Top Bass", V("tri", 1, 0.6, 0.5, 0.45, 0.15, 14, 0.1, 0, -1), V("tri", 0, 0.3, 0.5, 0.5, 0, 16, 0.23, 0, power=0),
         G(0.6, 1.6, 320, 16000, tilt=1.5, depth=-4)),
    ],
    "Classic Chorus": [
        ("Blue Rack Chorus", V("tri", 0, 0.7, 0.55, 0.45, 0, 9, 0.1, -0.6), V("tri", 0, 0.83, 0.5, 0.5, 0, 13, 0.1, 0.6),
         G(0.6, 1.3, 60, 14000, tilt=0.5)),
        ("CE One-ish", V("tri", 0, 0.9, 0.5, 0.4, 0, 7, 0.05, -0.5), V("tri", 0, 0.9, 0.5, 0.4, 0, 7.5, 0.05, 0.5),
         G(0.55, 1.2, OFF_HPF, 9000, sat=0.05, vintage=1)),
        ("Dimension Button", V("sine", 0, 0.25, 0.3, 0.25, 0.15, 11, 0.05, -0.7), V("sine", 0, 0.31, 0.3, 0.25, 0.15, 14, 0.05, 0.7),
         G(0.7, 1.5, 80, 16000)),
        ("Juno Bath", V("tri", 1, 0.5, 0.7, 0.6, 0, 8, 0.05, -0.8, -1), V("tri", 0, 0.83, 0.65, 0.6, 0, 8, 0.05, 0.8),
         G(0.65, 1.6, OFF_HPF, 11000, sat=0.06, vintage=1)),
        ("Memory Chorus", V("tri", 0, 0.6, 0.6, 0.5, 0, 10, 0.15, -0.5), V("tri", 0, 0.75, 0.55, 0.5, 0, 13, 0.15, 0.5),
         G(0.6, 1.3, OFF_HPF, 8000, tilt=-1.5, sat=0.1, vintage=1)),
        ("Plain Jane Chorus", V("sine", 0, 1.0, 0.5, 0.4, 0, 8, 0.1, -0.4), V("tri", 0, 1.2, 0.5, 0.4, 0, 12, 0.1, 0.4),
         G(0.5, 1.2, OFF_HPF, OFF_LPF)),
        ("Purple Mod Box", V("tri", 0, 1.4, 0.65, 0.55, 0, 6, 0.2, -0.3), V("sine", 0, 1.8, 0.6, 0.6, 0, 9, 0.2, 0.3),
         G(0.55, 1.2, OFF_HPF, 12000, tilt=1, sat=0.15)),
        ("Slow Ensemble", V("tri", 1, 0.12, 0.75, 0.6, 0.45, 14, 0.1, -0.6, -1), V("sine", 1, 0.17, 0.7, 0.65, 0.45, 19, 0.1, 0.6, -1),
         G(0.7, 1.5, OFF_HPF, 15000)),
        ("Tri-Chorus Felt", V("tri", 1, 0.45, 0.55, 0.5, 0.3, 10, 0.1, -0.7, -1), V("tri", 1, 0.6, 0.55, 0.5, 0.3, 13, 0.1, 0.7, -1),
         G(0.6, 1.45, OFF_HPF, 10000, tilt=-1, sat=0.04)),
        ("Wide Clean Chorus", V("sine", 0, 0.8, 0.45, 0.35, 0, 9, 0.08, -0.9), V("sine", 0, 0.95, 0.45, 0.35, 0, 13, 0.08, 0.9),
         G(0.55, 1.7, 100, OFF_LPF)),
    ],
    "Creative FX": [
        ("Alien Choir", V("saw", 1, 3.5, 0.8, 0.9, 0.6, 28, 0.4, -0.7, -1.5), V("random", 0, 2.2, 0.75, 0.95, 0.6, 41, 0.45, 0.7, -1),
         G(0.8, 1.7, 200, 12000, tilt=2)),
        ("Black Hole Chords", V("sine", 1, 0.05, 0.9, 0.8, 0.7, 126, 0.32, -0.6, -2), V("tri", 0, 0.07, 0.9, 0.85, 0.7, 182, 0.33, 0.6, -2),
         G(0.7, 1.8, 120, 5000, tilt=-3, depth=2, limiter=AGGRO, level=-2)),
        ("Broken Dreamer", V("random", 0, 0.8, 0.7, 0.7, 0.3, 35, 0.35, -0.5), V("tri", 0, 0.6, 0.6, 0.65, 0.3, 48, 0.3, 0.5),
         G(0.65, 1.4, OFF_HPF, 7000, tilt=-2, sat=0.2, vintage=1)),
        ("Carousel Teeth", V("square", 0, 4.5, 0.6, 0.6, 0, 6, 0.2, -0.4), V("square", 0, 6.0, 0.55, 0.6, 0, 9, 0.2, 0.4),
         G(0.6, 1.4, 150, OFF_LPF, tilt=2.5, sat=0.15)),
        ("Crystal Swarm", V("tri", 1, 5.5, 0.35, 0.85, 0.5, 4, 0.25, -0.8, -1.5), V("sine", 0, 7.2, 0.35, 0.85, 0.5, 6, 0.25, 0.8),
         G(0.6, 1.8, 400, 18000, tilt=4)),
        ("Ghost Circus", V("saw", 0, 2.5, 0.7, 0.75, 0.2, 22, 0.4, -0.5), V("random", 0, 1.7, 0.65, 0.75, 0.2, 33, 0.4, 0.5),
         G(0.7, 1.5, 180, 6000, tilt=-1, sat=0.1, vintage=1)),
        ("Pitch Mosquitoes", V("sine", 0, 9.0, 0.4, 1.0, 0, 2.5, 0.1, -0.6), V("tri", 0, 11.0, 0.35, 0.95, 0, 3.5, 0.1, 0.6),
         G(0.5, 1.5, 600, OFF_LPF, tilt=3)),
        ("Robot Moths", V("square", 0, 12.0, 0.5, 0.8, 0, 3, 0.55, -0.5), V("square", 0, 16.0, 0.45, 0.85, 0, 4.5, 0.6, 0.5),
         G(0.6, 1.3, 300, 9000, sat=0.3, limiter=AGGRO, level=-2)),
        ("Underwater Orvel", V("sine", 1, 0.3, 0.85, 0.7, 0.4, 18, 0.3, -0.5, -1.5), V("sine", 1, 0.38, 0.8, 0.7, 0.4, 26, 0.3, 0.5, -1.5),
         G(0.75, 1.4, OFF_HPF, 2500, tilt=-5)),
        ("Wormhole Spin", V("saw", 1, 0.9, 0.85, 0.8, 0.5, 90, 0.42, -0.9, -2), V("saw", 1, 1.3, 0.85, 0.8, 0.5, 140, 0.43, 0.9, -2),
         G(0.65, 2.0, 200, 8000, sat=0.2, limiter=AGGRO, level=-3)),
    ],
    "Drums": [
        ("Breakbeat Wobble", V("tri", 0, 2.5, 0.45, 0.4, 0, 8, 0.1, -0.4), V("sine", 0, 3.1, 0.4, 0.4, 0, 11, 0.1, 0.4),
         G(0.45, 1.3, 150, 12000, sat=0.12)),
        ("Crunch Bus Mod", V("tri", 0, 1.2, 0.35, 0.3, 0, 6, 0.12, -0.3), V("tri", 0, 1.5, 0.3, 0.3, 0, 8, 0.12, 0.3),
         G(0.4, 1.2, 90, 11000, tilt=1.5, sat=0.45, limiter=AGGRO, level=-2)),
        ("Drum Room Widen", V("sine", 0, 0.3, 0.25, 0.2, 0.3, 24, 0.2, -0.8), V("sine", 0, 0.37, 0.25, 0.2, 0.3, 33, 0.2, 0.8),
         G(0.35, 1.6, 250, OFF_LPF)),
        ("Hat Shimmer", V("tri", 0, 4.0, 0.3, 0.5, 0, 3, 0.1, -0.7), V("tri", 0, 5.3, 0.3, 0.5, 0, 4.5, 0.1, 0.7),
         G(0.5, 1.8, 3000, OFF_LPF, tilt=3)),
        ("Kick Safe Doubler", V("sine", 0, 0.4, 0.2, 0.15, 0, 12, 0.05, -0.3), V("sine", 0, 0.5, 0.2, 0.15, 0, 17, 0.05, 0.3),
         G(0.3, 1.1, 300, OFF_LPF, depth=-6)),
        ("LoFi Drum Melt", V("random", 0, 1.5, 0.65, 0.6, 0, 14, 0.3, -0.4), V("random", 0, 1.1, 0.6, 0.6, 0, 19, 0.3, 0.4),
         G(0.55, 1.2, 120, 4500, sat=0.4, vintage=1, limiter=AGGRO, level=1.5)),
        ("Parallel Drum Cloud", V("tri", 1, 0.2, 0.6, 0.5, 0.55, 45, 0.35, -0.8, -1.5), V("tri", 0, 0.26, 0.6, 0.5, 0.55, 62, 0.35, 0.8, -1),
         G(0.3, 1.7, 200, 10000)),
        ("Percussion Carousel", V("sine", 0, 1.8, 0.5, 0.45, 0, 10, 0.1, -0.9), V("tri", 0, 2.4, 0.5, 0.45, 0, 15, 0.1, 0.9),
         G(0.5, 1.6, 200, OFF_LPF)),
        ("Snare Width Pop", V("tri", 0, 0.9, 0.3, 0.35, 0, 15, 0.1, -0.85), V("tri", 0, 1.1, 0.3, 0.35, 0, 22, 0.1, 0.85),
         G(0.4, 1.7, 180, 14000, tilt=1.5)),
        ("Tom Galaxy", V("sine", 1, 0.15, 0.7, 0.55, 0.4, 32, 0.4, -0.7, -1.5), V("sine", 0, 0.21, 0.7, 0.55, 0.4, 47, 0.4, 0.7, -1),
         G(0.45, 1.6, 60, 9000, depth=1.5)),
    ],
    "Factory": [
        ("Clean Doubler", V("sine", 0, 0.2, 0.2, 0.3, 0, 18, 0.05, -0.5), V("sine", 0, 0.25, 0.2, 0.35, 0, 27, 0.05, 0.5),
         G(0.5, 1.3, 80, OFF_LPF)),
        ("Default Big Orvel", V("sine", 1, 0.02, 1.0, 0.6, 0.3, 6, 0.15, -0.3, -1), V("tri", 1, 0.3, 1.0, 0.6, 0.3, 18, 0.25, 0.3, -1),
         G(1.0, 1.4, OFF_HPF, OFF_LPF)),
        ("Big Stereo Bloom", V("tri", 1, 0.4, 0.7, 0.6, 0.45, 22, 0.25, -0.9, -1.5), V("sine", 0, 0.5, 0.7, 0.6, 0.45, 31, 0.25, 0.9, -1),
         G(0.65, 1.8, 100, 15000)),
        ("Instant Width", V("sine", 0, 0.3, 0.25, 0.3, 0, 12, 0.05, -1), V("sine", 0, 0.35, 0.25, 0.3, 0, 19, 0.05, 1),
         G(0.5, 1.9, 150, OFF_LPF)),
        ("Micro Shift", V("sine", 0, 0.15, 0.12, 0.25, 0, 5, 0.02, -0.4), V("sine", 0, 0.18, 0.12, 0.3, 0, 7, 0.02, 0.4),
         G(0.45, 1.2, OFF_HPF, OFF_LPF)),
        # Narrow image, no orvel spread and near-centre pans: sums to mono cleanly.
        ("Mono Friendly", V("sine", 0, 0.5, 0.35, 0.3, 0, 8, 0.05, -0.1), V("tri", 0, 0.6, 0.3, 0.3, 0, 11, 0.05, 0.1),
         G(0.4, 0.6, OFF_HPF, OFF_LPF)),
        ("Soft Glue", V("tri", 0, 0.25, 0.3, 0.25, 0.2, 12, 0.1, -0.3), V("tri", 0, 0.31, 0.3, 0.25, 0.2, 17, 0.1, 0.3),
         G(0.3, 1.1, OFF_HPF, 16000, tilt=-0.5, sat=0.08)),
        ("Subtle Liquid", V("sine", 0, 0.6, 0.35, 0.4, 0, 9, 0.08, -0.5), V("sine", 0, 0.72, 0.35, 0.4, 0, 13, 0.08, 0.5),
         G(0.4, 1.3, OFF_HPF, OFF_LPF)),
        ("Warm Helper", V("tri", 0, 0.5, 0.4, 0.35, 0, 10, 0.1, -0.5), V("tri", 0, 0.6, 0.4, 0.35, 0, 14, 0.1, 0.5),
         G(0.45, 1.25, OFF_HPF, 9000, tilt=-1.5, sat=0.1, vintage=1)),
        ("Wide Boi", V("tri", 1, 0.7, 0.6, 0.55, 0.3, 15, 0.15, -1, -1.5), V("tri", 0, 0.85, 0.6, 0.55, 0.3, 24, 0.15, 1, -1),
         G(0.6, 2.0, 120, OFF_LPF)),
    ],
    "Feedbackers": [
        ("Almost Runaway", V("sine", 1, 0.2, 0.6, 0.6, 0.3, 35, 0.68, -0.5, -2), V("sine", 0, 0.26, 0.6, 0.6, 0.3, 52, 0.67, 0.5, -2),
         G(0.6, 1.4, 150, 7000, limiter=AGGRO, level=-1.5)),
        ("BBD Feedback Duel", V("tri", 0, 0.8, 0.5, 0.5, 0, 12, 0.68, -0.9, -1.5), V("tri", 0, 1.1, 0.5, 0.5, 0, 17, 0.7, 0.9, -1.5),
         G(0.6, 1.3, 120, 6000, sat=0.15, vintage=1, limiter=AGGRO, level=0)),
        ("Controlled Madness", V("random", 1, 1.2, 0.8, 0.8, 0.4, 60, 0.56, -0.6, -2), V("saw", 0, 0.9, 0.8, 0.8, 0.4, 85, 0.56, 0.6, -2),
         G(0.55, 1.6, 200, 9000, sat=0.2, limiter=AGGRO, level=-0.5)),
        ("Dark Infinite-ish", V("sine", 1, 0.08, 0.6, 0.6, 0.5, 80, 0.5, -0.6, -2), V("sine", 0, 0.11, 0.6, 0.6, 0.5, 115, 0.5, 0.6, -2),
         G(0.5, 1.5, 100, 3000, tilt=-4, level=-2.5)),
        ("Noisy Cloud Return", V("random", 0, 3.0, 0.7, 0.75, 0.6, 75, 0.47, -0.7, -1.5), V("random", 0, 2.1, 0.7, 0.75, 0.6, 110, 0.48, 0.7, -1.5),
         G(0.5, 1.5, 250, 8000, sat=0.35, limiter=AGGRO, level=-1)),
        ("Radio Feedbacker", V("square", 0, 5.0, 0.5, 0.6, 0, 25, 0.7, -0.3, -1.5), V("tri", 0, 4.0, 0.5, 0.6, 0, 38, 0.7, 0.3, -1.5),
         G(0.6, 0.9, 600, 3500, sat=0.3, vintage=1, limiter=AGGRO, level=2.5)),
        ("Safe Feedback Bloom", V("sine", 1, 0.3, 0.55, 0.5, 0.3, 40, 0.6, -0.6, -1.5), V("sine", 0, 0.4, 0.55, 0.5, 0.3, 58, 0.61, 0.6, -1.5),
         G(0.5, 1.5, 150, 10000, level=-1.5)),
        ("Space Looper Orvel", V("tri", 1, 0.12, 0.5, 0.5, 0.35, 120, 0.4, -0.7, -2), V("tri", 1, 0.16, 0.5, 0.5, 0.35, 165, 0.4, 0.7, -2),
         G(0.45, 1.7, 150, 7000, level=-0.5)),
        "Swirl Monster 99",
        ("Velvet Feedback Pad", V("sine", 1, 0.15, 0.7, 0.6, 0.55, 50, 0.59, -0.8, -2), V("tri", 0, 0.2, 0.7, 0.6, 0.55, 72, 0.59, 0.8, -1.5),
         G(0.55, 1.6, OFF_HPF, 6500, tilt=-2, level=-2)),
    ],
    "Guitar": [
        ("Aloha Wobble", V("sine", 0, 4.5, 0.35, 0.4, 0, 6, 0.05, -0.3), V("sine", 0, 5.0, 0.35, 0.4, 0, 8, 0.05, 0.3),
         G(0.5, 1.2, OFF_HPF, 9000, vintage=1)),
        ("Clean Strat Swim", V("tri", 0, 0.9, 0.55, 0.45, 0, 8, 0.1, -0.6), V("tri", 0, 1.1, 0.55, 0.45, 0, 12, 0.1, 0.6),
         G(0.55, 1.4, 100, OFF_LPF, tilt=0.5)),
        ("Dirty Mono Chorus", V("tri", 0, 1.0, 0.5, 0.45, 0, 9, 0.1, 0), V("tri", 0, 1.2, 0.45, 0.45, 0, 13, 0.1, 0),
         G(0.5, 0.3, 120, 8000, sat=0.35, limiter=AGGRO, level=2.5)),
        ("Dream Arp", V("sine", 1, 0.35, 0.6, 0.5, 0.45, 30, 0.4, -0.7, -1.5), V("sine", 0, 0.44, 0.6, 0.5, 0.45, 45, 0.4, 0.7, -1),
         G(0.5, 1.6, 180, 12000, tilt=1)),
        ("Funk Chop Orvel", V("square", 1, 3.2, 0.4, 0.4, 0, 5, 0.1, -0.4, -1), V("tri", 0, 2.6, 0.4, 0.4, 0, 7, 0.1, 0.4),
         G(0.5, 1.3, 150, OFF_LPF, tilt=2)),
        ("Guitar Cloud", V("tri", 1, 0.25, 0.7, 0.6, 0.6, 28, 0.35, -0.8, -1.5), V("sine", 0, 0.32, 0.7, 0.6, 0.6, 41, 0.35, 0.8, -1),
         G(0.55, 1.7, 150, 11000)),
        ("Indie Warble", V("random", 0, 0.7, 0.55, 0.6, 0, 11, 0.15, -0.4), V("tri", 0, 0.9, 0.55, 0.6, 0, 15, 0.15, 0.4),
         G(0.55, 1.3, OFF_HPF, 8500, sat=0.1, vintage=1)),
        ("Shoegaze Width", V("saw", 1, 0.3, 0.8, 0.7, 0.55, 24, 0.5, -0.9, -1.5), V("tri", 0, 0.37, 0.8, 0.7, 0.55, 36, 0.5, 0.9, -1),
         G(0.7, 1.9, 120, 9000, sat=0.2, level=-1)),
        ("Small Amp Spread", V("sine", 0, 0.6, 0.35, 0.3, 0, 14, 0.08, -0.6), V("sine", 0, 0.72, 0.35, 0.3, 0, 21, 0.08, 0.6),
         G(0.45, 1.5, 120, 10000)),
        ("Tape Pedal Thick", V("tri", 0, 0.45, 0.5, 0.5, 0, 16, 0.15, -0.5), V("tri", 0, 0.38, 0.5, 0.5, 0, 23, 0.15, 0.5),
         G(0.55, 1.3, OFF_HPF, 9500, tilt=-1, sat=0.15, vintage=1)),
    ],
    "Keys & Synths": [
        ("ARP Swirl", V("tri", 1, 1.5, 0.5, 0.5, 0.2, 20, 0.45, -0.7, -1.5), V("sine", 0, 2.0, 0.5, 0.5, 0.2, 30, 0.45, 0.7, -1),
         G(0.55, 1.6, 150, 13000)),
        ("Crystal Keys", V("sine", 0, 1.2, 0.35, 0.55, 0, 7, 0.08, -0.6), V("tri", 0, 1.5, 0.35, 0.55, 0, 10, 0.08, 0.6),
         G(0.5, 1.5, 200, OFF_LPF, tilt=2.5)),
        ("DX Glass", V("sine", 0, 0.8, 0.3, 0.5, 0.2, 6, 0.05, -0.8), V("sine", 0, 1.0, 0.3, 0.5, 0.2, 9, 0.05, 0.8),
         G(0.45, 1.6, 150, OFF_LPF, tilt=1.5)),
        ("Juno Cloud", V("tri", 1, 0.45, 0.75, 0.65, 0.4, 8, 0.1, -0.9, -1.5), V("tri", 1, 0.55, 0.75, 0.65, 0.4, 9, 0.1, 0.9, -1.5),
         G(0.7, 1.7, OFF_HPF, 12000, vintage=1)),
        ("Mono Synth Stereo", V("sine", 0, 0.5, 0.45, 0.45, 0, 12, 0.08, -1), V("tri", 0, 0.62, 0.45, 0.45, 0, 18, 0.08, 1),
         G(0.5, 1.8, 120, OFF_LPF)),
        ("Organ Leslie-ish", V("sine", 1, 6.5, 0.45, 0.55, 0, 4, 0.1, -0.5, -1), V("sine", 0, 0.8, 0.4, 0.45, 0, 6, 0.1, 0.5),
         G(0.6, 1.4, OFF_HPF, 10000, tilt=0.5, sat=0.15)),
        ("Pad Ocean", V("sine", 1, 0.07, 0.85, 0.7, 0.6, 26, 0.3, -0.8, -1.5), V("tri", 0, 0.1, 0.85, 0.7, 0.6, 38, 0.3, 0.8, -1),
         G(0.65, 1.8, OFF_HPF, 11000, tilt=-1)),
        ("Pluck Halo", V("tri", 0, 1.8, 0.4, 0.5, 0.3, 18, 0.3, -0.7), V("tri", 0, 2.3, 0.4, 0.5, 0.3, 27, 0.3, 0.7),
         G(0.5, 1.6, 250, OFF_LPF, tilt=1)),
        ("Rhodes Dream", V("sine", 1, 2.2, 0.5, 0.45, 0, 10, 0.1, -0.6, -1), V("sine", 0, 2.7, 0.5, 0.45, 0, 14, 0.1, 0.6),
         G(0.55, 1.5, OFF_HPF, 11000, tilt=-0.5, vintage=1)),
        ("Wurlitzer Warmth", V("tri", 0, 3.5, 0.35, 0.35, 0, 8, 0.08, -0.4), V("tri", 0, 4.2, 0.35, 0.35, 0, 11, 0.08, 0.4),
         G(0.5, 1.25, OFF_HPF, 8000, tilt=-1.5, sat=0.12, vintage=1)),
    ],
    "Mix Tools": [
        ("Acoustic Width Tool", V("sine", 0, 0.25, 0.2, 0.25, 0, 14, 0.05, -0.8), V("sine", 0, 0.31, 0.2, 0.25, 0, 21, 0.05, 0.8),
         G(0.4, 1.6, 200, OFF_LPF)),
        ("Backing Vox Glue", V("tri", 0, 0.35, 0.3, 0.35, 0.2, 20, 0.08, -0.6), V("sine", 0, 0.42, 0.3, 0.35, 0.2, 28, 0.08, 0.6),
         G(0.4, 1.4, 180, 12000, sat=0.05)),
        ("Bright Edge Widen", V("sine", 0, 0.5, 0.3, 0.35, 0, 9, 0.05, -0.8), V("tri", 0, 0.6, 0.3, 0.35, 0, 13, 0.05, 0.8),
         G(0.45, 1.7, 1200, OFF_LPF, tilt=3.5)),
        ("Dark Side Thick", V("tri", 0, 0.3, 0.45, 0.45, 0.25, 15, 0.1, -0.7), V("tri", 0, 0.38, 0.45, 0.45, 0.25, 22, 0.1, 0.7),
         G(0.5, 1.5, OFF_HPF, 3500, tilt=-3.5)),
        "Highpassed Motion",
        ("Lowpassed Thickener", V("sine", 0, 0.45, 0.4, 0.4, 0, 11, 0.08, -0.5), V("sine", 0, 0.55, 0.4, 0.4, 0, 16, 0.08, 0.5),
         G(0.5, 1.3, OFF_HPF, 2500, depth=1.5)),
        ("Master Tiny Lift", V("sine", 0, 0.12, 0.1, 0.12, 0, 6, 0.02, -0.3), V("sine", 0, 0.15, 0.1, 0.12, 0, 9, 0.02, 0.3),
         G(0.2, 1.1, 250, OFF_LPF, tilt=0.5)),
        ("Mono To Stereo Soft", V("sine", 0, 0.2, 0.25, 0.3, 0, 12, 0.05, -1), V("tri", 0, 0.27, 0.25, 0.3, 0, 19, 0.05, 1),
         G(0.5, 1.5, 100, OFF_LPF)),
        ("Parallel Width Tool", V("tri", 0, 0.4, 0.35, 0.4, 0, 18, 0.05, -1), V("tri", 0, 0.48, 0.35, 0.4, 0, 26, 0.05, 1),
         G(0.3, 2.0, 200, 15000)),
        ("Vintage Safety Net", V("tri", 0, 0.5, 0.3, 0.3, 0, 10, 0.08, -0.5), V("tri", 0, 0.6, 0.3, 0.3, 0, 14, 0.08, 0.5),
         G(0.35, 1.2, 60, 12000, vintage=1)),
    ],
    "Rhythmic BPM": [
        ("BPM Motion Width", V("tri", 0, "1/4", 0.45, 0.4, 0, 10, 0.1, -0.7), V("sine", 0, "1/2", 0.45, 0.4, 0, 15, 0.1, 0.7),
         G(0.55, 1.6, 120, OFF_LPF)),
        ("Dotted Eighth Wash", V("sine", 1, "1/8D", 0.55, 0.5, 0.3, 20, 0.3, -0.6, -1.5), V("tri", 0, "1/8D", 0.55, 0.5, 0.3, 29, 0.3, 0.6, -1),
         G(0.55, 1.6, 150, 11000)),
        ("Fast Square Chop", V("square", 0, "1/16", 0.45, 0.45, 0, 5, 0.08, -0.5), V("square", 0, "1/16", 0.45, 0.45, 0, 7, 0.08, 0.5),
         G(0.55, 1.4, 150, OFF_LPF, tilt=1.5)),
        ("One Bar Slow Sea", V("sine", 1, "1 Bar", 0.7, 0.6, 0.45, 22, 0.25, -0.8, -1.5), V("tri", 0, "1 Bar", 0.7, 0.6, 0.45, 32, 0.25, 0.8, -1),
         G(0.6, 1.7, OFF_HPF, 10000)),
        ("Quarter Pulse", V("square", 0, "1/4", 0.4, 0.4, 0, 8, 0.08, -0.5), V("tri", 0, "1/4", 0.4, 0.4, 0, 11, 0.08, 0.5),
         G(0.5, 1.4, 100, OFF_LPF)),
        ("Random Clock Garden", V("random", 0, "1/8", 0.55, 0.6, 0, 12, 0.2, -0.6), V("random", 0, "1/16", 0.55, 0.6, 0, 17, 0.2, 0.6),
         G(0.55, 1.5, 150, 12000)),
        ("Sixteenth Flicker", V("tri", 0, "1/16", 0.35, 0.45, 0, 4, 0.05, -0.7), V("sine", 0, "1/16", 0.35, 0.45, 0, 6, 0.05, 0.7),
         G(0.5, 1.5, 250, OFF_LPF, tilt=2)),
        ("Syncopated Tri", V("tri", 0, "1/8D", 0.5, 0.45, 0, 9, 0.1, -0.6), V("tri", 0, "1/4T", 0.5, 0.45, 0, 13, 0.1, 0.6),
         G(0.55, 1.5, OFF_HPF, OFF_LPF)),
        ("Triplet Flutter", V("sine", 0, "1/8T", 0.4, 0.5, 0, 6, 0.05, -0.5), V("tri", 0, "1/16T", 0.4, 0.5, 0, 8, 0.05, 0.5),
         G(0.5, 1.4, 120, OFF_LPF)),
        "Two Bar Drift",
    ],
    "Space & Width": [
        ("Bathroom Satellite", V("tri", 0, 0.6, 0.4, 0.45, 0.2, 28, 0.45, -0.6), V("tri", 0, 0.75, 0.4, 0.45, 0.2, 39, 0.45, 0.6),
         G(0.45, 1.5, 250, 8000, tilt=1)),
        ("Cathedral Chorus", V("sine", 1, 0.1, 0.65, 0.6, 0.6, 150, 0.3, -0.8, -2), V("tri", 1, 0.14, 0.65, 0.6, 0.6, 220, 0.31, 0.8, -2),
         G(0.5, 1.8, 150, 9000, level=-1.5)),
        ("Cloud Tunnel", V("random", 0, 0.4, 0.6, 0.65, 0.5, 80, 0.48, -0.7, -1), V("tri", 0, 0.3, 0.6, 0.65, 0.5, 115, 0.48, 0.7, -1),
         G(0.5, 1.7, 200, 7000, tilt=-1.5, level=-1)),
        ("Endless Plate Fake", V("sine", 1, 0.2, 0.5, 0.55, 0.65, 45, 0.57, -0.8, -2), V("sine", 0, 0.27, 0.5, 0.55, 0.65, 63, 0.59, 0.8, -1.5),
         G(0.45, 1.9, 300, 12000, tilt=1.5, level=-1.5)),
        ("Halo Pad Aux", V("tri", 1, 0.15, 0.7, 0.6, 0.55, 60, 0.5, -0.9, -2), V("tri", 0, 0.2, 0.7, 0.6, 0.55, 85, 0.5, 0.9, -1.5),
         G(1.0, 1.8, 250, 10000, level=-2)),
        ("Hazy Chamber", V("tri", 0, 0.35, 0.5, 0.5, 0.4, 38, 0.5, -0.6, -1), V("tri", 0, 0.45, 0.5, 0.5, 0.4, 54, 0.5, 0.6, -1),
         G(0.45, 1.5, OFF_HPF, 6000, tilt=-2, vintage=1, level=-1)),
        ("Nebula Spread", V("sine", 1, 0.06, 0.8, 0.75, 0.6, 110, 0.36, -1, -2), V("tri", 0, 0.09, 0.8, 0.75, 0.6, 160, 0.36, 1, -1.5),
         G(0.55, 2.0, 180, 11000, level=-1.5)),
        ("Small Room Motion", V("sine", 0, 0.5, 0.35, 0.35, 0.1, 18, 0.3, -0.5), V("sine", 0, 0.62, 0.35, 0.35, 0.1, 25, 0.3, 0.5),
         G(0.4, 1.4, 150, 11000)),
        ("Wide Canyon", V("tri", 0, 0.25, 0.45, 0.5, 0.35, 300, 0.15, -1, -1), V("sine", 0, 0.32, 0.45, 0.5, 0.35, 420, 0.15, 1, -1),
         G(0.4, 2.0, 250, 8000, level=0.5)),
    ],
    "Studio Doublers": [
        ("ADT Velvet", V("sine", 0, 0.25, 0.25, 0.3, 0, 22, 0.05, -0.7), V("sine", 0, 0.3, 0.25, 0.3, 0, 31, 0.05, 0.7),
         G(0.5, 1.5, OFF_HPF, 13000, tilt=-0.5, vintage=1)),
        ("Glossy Doubler", V("sine", 0, 0.35, 0.2, 0.35, 0, 16, 0.05, -0.8), V("tri", 0, 0.42, 0.2, 0.35, 0, 25, 0.05, 0.8),
         G(0.45, 1.6, 200, OFF_LPF, tilt=2)),
        ("Lazy Tape Stack", V("tri", 0, 0.15, 0.35, 0.4, 0, 34, 0.1, -0.6), V("tri", 0, 0.19, 0.35, 0.4, 0, 47, 0.1, 0.6),
         G(0.5, 1.4, OFF_HPF, 10000, sat=0.1, vintage=1)),
        ("Nashville Double", V("sine", 0, 0.6, 0.2, 0.4, 0, 12, 0.05, -0.9), V("sine", 0, 0.7, 0.2, 0.4, 0, 17, 0.05, 0.9),
         G(0.45, 1.6, 250, OFF_LPF, tilt=1.5)),
        ("Pop Vox Width", V("sine", 0, 0.3, 0.25, 0.35, 0, 20, 0.05, -0.8), V("sine", 0, 0.36, 0.25, 0.35, 0, 29, 0.05, 0.8),
         G(0.45, 1.7, 180, OFF_LPF, tilt=1)),
        ("Slap Choir", V("tri", 1, 0.5, 0.35, 0.5, 0.3, 85, 0.2, -0.6, -1.5), V("tri", 0, 0.6, 0.35, 0.5, 0.3, 120, 0.2, 0.6, -1),
         G(0.4, 1.5, 200, 9000)),
        ("Stereo Micro Spread", V("sine", 0, 0.1, 0.1, 0.2, 0, 8, 0.02, -1), V("sine", 0, 0.12, 0.1, 0.2, 0, 12, 0.02, 1),
         G(0.4, 1.6, 120, OFF_LPF)),
        ("Tape Double 30 IPS", V("tri", 0, 0.4, 0.2, 0.25, 0, 28, 0.05, -0.7), V("tri", 0, 0.47, 0.2, 0.25, 0, 36, 0.05, 0.7),
         G(0.5, 1.4, OFF_HPF, 15000, sat=0.05, vintage=1)),
        ("Thick Center Double", V("sine", 0, 0.3, 0.3, 0.35, 0, 18, 0.05, -0.15), V("sine", 0, 0.36, 0.3, 0.35, 0, 26, 0.05, 0.15),
         G(0.5, 0.8, 150, OFF_LPF)),
        ("Vocal Double Left Right", V("sine", 0, 0.28, 0.22, 0.3, 0, 19, 0.05, -1), V("tri", 0, 0.33, 0.22, 0.3, 0, 27, 0.05, 1),
         G(0.5, 1.5, 180, OFF_LPF)),
    ],
    "Vintage & LoFi": [
        ("Aged Ensemble", V("tri", 1, 0.2, 0.65, 0.55, 0.45, 11, 0.1, -0.7, -1.5), V("tri", 0, 0.28, 0.65, 0.55, 0.45, 15, 0.1, 0.7, -1),
         G(0.6, 1.4, OFF_HPF, 7000, tilt=-2, sat=0.1, vintage=1)),
        ("AM Radio Swim", V("sine", 0, 0.9, 0.55, 0.55, 0, 9, 0.2, -0.1), V("tri", 0, 1.1, 0.55, 0.55, 0, 13, 0.2, 0.1),
         G(0.7, 0.4, 500, 3200, sat=0.35, vintage=1, limiter=AGGRO, level=4.5)),
        ("Broken BBD", V("random", 0, 2.8, 0.7, 0.75, 0, 7, 0.4, -0.4), V("square", 0, 1.9, 0.65, 0.7, 0, 10, 0.35, 0.4),
         G(0.6, 1.2, 120, 5000, sat=0.3, vintage=1, limiter=AGGRO, level=1.5)),
        ("Cassette Chorus", V("sine", 0, 0.7, 0.5, 0.45, 0, 10, 0.1, -0.5), V("random", 0, 0.5, 0.5, 0.45, 0, 14, 0.1, 0.5),
         G(0.55, 1.2, OFF_HPF, 8000, tilt=-1, sat=0.15, vintage=1)),
        ("Cheap Plastic Chorus", V("tri", 0, 1.6, 0.6, 0.55, 0, 6, 0.1, -0.3), V("tri", 0, 2.0, 0.6, 0.55, 0, 8, 0.1, 0.3),
         G(0.55, 1.1, 200, 7500, tilt=1, sat=0.2)),
        ("Dark Tape Curl", V("sine", 0, 0.4, 0.55, 0.5, 0, 18, 0.25, -0.5), V("sine", 0, 0.3, 0.55, 0.5, 0, 25, 0.25, 0.5),
         G(0.55, 1.2, OFF_HPF, 4500, tilt=-3, sat=0.12, vintage=1)),
        ("Dusty Rack", V("tri", 0, 0.65, 0.45, 0.45, 0, 12, 0.15, -0.6), V("tri", 0, 0.8, 0.45, 0.45, 0, 16, 0.15, 0.6),
         G(0.5, 1.3, OFF_HPF, 9000, tilt=-1, sat=0.08, vintage=1)),
        ("Oil Can Choir", V("sine", 1, 1.3, 0.65, 0.6, 0.4, 40, 0.55, -0.5, -1.5), V("tri", 0, 1.6, 0.65, 0.6, 0.4, 55, 0.55, 0.5, -1),
         G(0.6, 1.3, 200, 5000, sat=0.18, vintage=1, level=-1)),
        ("Rusty Mod Box", V("square", 0, 1.1, 0.55, 0.5, 0, 8, 0.25, -0.4), V("tri", 0, 1.4, 0.55, 0.5, 0, 11, 0.25, 0.4),
         G(0.55, 1.2, OFF_HPF, 6500, sat=0.25, vintage=1, level=-1)),
        ("Warbling VHS", V("random", 0, 0.35, 0.7, 0.6, 0, 14, 0.15, -0.3), V("sine", 0, 0.25, 0.7, 0.6, 0, 19, 0.15, 0.3),
         G(0.6, 1.2, 80, 6000, tilt=-2.5, sat=0.12, vintage=1)),
    ],
    "Vocals": [
        ("Adlib Ghosts", V("tri", 1, 0.4, 0.5, 0.55, 0.4, 55, 0.45, -0.9, -1.5), V("tri", 0, 0.5, 0.5, 0.55, 0.4, 80, 0.45, 0.9, -1),
         G(0.4, 1.8, 300, 9000, level=-1)),
        ("Airy Hook Widener", V("sine", 0, 0.3, 0.25, 0.35, 0, 17, 0.05, -0.8), V("sine", 0, 0.37, 0.25, 0.35, 0, 24, 0.05, 0.8),
         G(0.45, 1.7, 400, OFF_LPF, tilt=3)),
        ("Ballad Halo", V("sine", 1, 0.18, 0.4, 0.45, 0.45, 35, 0.4, -0.7, -1.5), V("sine", 0, 0.24, 0.4, 0.45, 0.45, 50, 0.4, 0.7, -1),
         G(0.4, 1.6, 250, 11000, tilt=0.5)),
        ("Choir Blanket", V("tri", 1, 0.22, 0.6, 0.6, 0.55, 25, 0.3, -0.8, -1.5), V("tri", 1, 0.3, 0.6, 0.6, 0.55, 36, 0.3, 0.8, -1.5),
         G(0.5, 1.7, 200, 12000)),
        ("Dark Verse Double", V("sine", 0, 0.25, 0.2, 0.3, 0, 21, 0.05, -0.6), V("sine", 0, 0.31, 0.2, 0.3, 0, 29, 0.05, 0.6),
         G(0.45, 1.3, 150, 7000, tilt=-2)),
        ("Lead Vox Silk", V("sine", 0, 0.2, 0.15, 0.25, 0, 14, 0.03, -0.4), V("sine", 0, 0.26, 0.15, 0.25, 0, 20, 0.03, 0.4),
         G(0.3, 1.3, 250, OFF_LPF, tilt=1)),
        ("Rap Stack Tight", V("sine", 0, 0.5, 0.12, 0.2, 0, 9, 0.02, -0.5), V("sine", 0, 0.6, 0.12, 0.2, 0, 13, 0.02, 0.5),
         G(0.35, 1.3, 200, OFF_LPF, tilt=0.5)),
        ("Telephone Pair", V("tri", 0, 0.8, 0.3, 0.35, 0, 12, 0.05, -0.6), V("tri", 0, 1.0, 0.3, 0.35, 0, 18, 0.05, 0.6),
         G(0.6, 1.3, 700, 3000, sat=0.2, level=4.5)),
        ("Vocal Swarm", V("tri", 1, 1.4, 0.6, 0.8, 0.5, 20, 0.3, -0.9, -1.5), V("random", 0, 1.0, 0.6, 0.8, 0.5, 30, 0.3, 0.9, -1),
         G(0.5, 1.9, 250, 12000)),
        ("Whisper Doubler", V("sine", 0, 0.15, 0.18, 0.3, 0, 24, 0.05, -0.7), V("sine", 0, 0.19, 0.18, 0.3, 0, 33, 0.05, 0.7),
         G(0.4, 1.5, 350, OFF_LPF, tilt=2)),
    ],
}

# The four presets whose values are fixed, written exactly as listed.
FIXED = {
    "Default": ["0", "1", "0", "0", "0", "1", "0.1", "0.666667", "1", "0.5", "0", "5", "0.1", "0", "0",
                "1", "0", "0", "1", "0", "0.460940", "0.666667", "1", "0.5", "0", "16", "0.23", "0", "0",
                "0", "1", "0", "0", "0", "1", "0", "20001", "0", "1"],
    "Two Bar Drift": ["0", "1", "0", "1", "4", "0", "0.1", "1", "0.41", "0.56", "0.25", "24", "0.22", "-0.28", "0",
                      "1", "0", "1", "0", "1", "0.155172", "0.388889", "0.46", "0.66", "0.25", "66", "0.28", "0.28", "0",
                      "0", "0.67", "0", "0", "0.14", "1.53", "100", "11200", "0", "1"],
    "Highpassed Motion": ["0", "1", "0", "0", "1", "0", "0.351728", "0.666667", "0.18", "0.36", "0.25", "12", "0.1", "-0.15", "0",
                          "1", "0", "0", "2", "1", "0.373134", "0.666667", "0.22", "0.46", "0.25", "36", "0.15", "0.15", "0",
                          "0", "1", "0", "2", "0.12", "1.19", "100", "20001", "0", "1"],
    "Swirl Monster 99": ["0", "1", "0", "0", "0", "1", "0.399333", "0.666667", "0.55", "0.75", "0.25", "54", "0.75", "-0.35", "0",
                         "1", "0", "0", "1", "1", "0.415743", "0.666667", "0.62", "0.825", "0.25", "120", "0.82", "0.35", "0",
                         "0", "0.745", "0", "0", "0.33", "1.6", "165", "6750", "1", "2"],
}


def preset_text(values, blank_line=False):
    ids = ["bypassOn"] + SLOT_IDS
    assert len(values) == len(ids) == 39
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    if blank_line:
        lines.append("")
    lines.append("<VortaneParams>")
    lines += ['  <PARAM id="%s" value="%s"/>' % (i, v) for i, v in zip(ids, values)]
    lines.append("</VortaneParams>")
    return "\n".join(lines) + "\n"


def all_presets():
    """(folder, name, text) in factory table order; "Factory/Default" comes last."""
    for folder, entries in PRESETS.items():
        for entry in entries:
            if isinstance(entry, str):
                yield folder, entry, preset_text(FIXED[entry])
            else:
                name, one, two, global_values = entry
                values = ["0"] + one.values(0.1) + two.values(0.4609) + global_values
                yield folder, name, preset_text(values)
    yield "Factory", "Default", preset_text(FIXED["Default"], blank_line=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)

    root = sys.argv[1]
    paths = []
    for folder, name, text in all_presets():
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        with open(os.path.join(root, folder, name + ".zav"), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        paths.append(folder + "/" + name + ".zav")

    # The build embeds the presets in this order; it must match factoryPresetTable.
    with open(os.path.join(root, "FactoryPresets.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(path + "\n" for path in paths))

    count = len(paths)
    assert count == 139, count
    print("wrote %d presets" % count)


if __name__ == "__main__":
    main()
