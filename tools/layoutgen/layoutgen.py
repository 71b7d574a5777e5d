#!/usr/bin/env python3
"""Writes the shipped layout descriptions (data/layouts/*.xml).

The layouts are committed; this script is only needed to change them. Positions are
given in key units (1 u = one letter key), so the picture, the matrix and the slots all
come from one table of the physical keyboard.

    python3 tools/layoutgen/layoutgen.py            # rewrite data/layouts/
    python3 tools/layoutgen/layoutgen.py --check    # fail when the files are out of date
"""
import argparse
import math
import pathlib
import sys
from xml.sax.saxutils import quoteattr

UNIT = 40      # pixels per key unit, gap included
GAP = 4        # pixels between neighbouring keys
MARGIN = 10    # frame around the keys
ROW_Y = [0.0, 1.5, 2.5, 3.5, 4.5, 5.5]  # the function row stands half a unit apart

# (code, label, description, x, width[, height]) per physical row, left to right.
FUNCTION_ROW = [
    (0x29, "Esc", "Escape", 0, 1),
    (0x3A, "F1", "F1", 2, 1), (0x3B, "F2", "F2", 3, 1), (0x3C, "F3", "F3", 4, 1), (0x3D, "F4", "F4", 5, 1),
    (0x3E, "F5", "F5", 6.5, 1), (0x3F, "F6", "F6", 7.5, 1), (0x40, "F7", "F7", 8.5, 1), (0x41, "F8", "F8", 9.5, 1),
    (0x42, "F9", "F9", 11, 1), (0x43, "F10", "F10", 12, 1), (0x44, "F11", "F11", 13, 1), (0x45, "F12", "F12", 14, 1),
    (0x46, "PrtSc", "Print Screen", 15.25, 1), (0x47, "ScrLk", "Scroll Lock", 16.25, 1),
    (0x48, "Pause", "Pause/Break", 17.25, 1),
]

NUMBER_ROW = [
    (0x35, "`", "Grave accent and tilde", 0, 1),
    (0x1E, "1", "1 and !", 1, 1), (0x1F, "2", "2 and @", 2, 1), (0x20, "3", "3 and #", 3, 1),
    (0x21, "4", "4 and $", 4, 1), (0x22, "5", "5 and %", 5, 1), (0x23, "6", "6 and ^", 6, 1),
    (0x24, "7", "7 and &", 7, 1), (0x25, "8", "8 and *", 8, 1), (0x26, "9", "9 and (", 9, 1),
    (0x27, "0", "0 and )", 10, 1), (0x2D, "-", "Minus and underscore", 11, 1), (0x2E, "=", "Equals and plus", 12, 1),
    (0x2A, "Backspace", "Backspace", 13, 2),
    (0x49, "Ins", "Insert", 15.25, 1), (0x4A, "Home", "Home", 16.25, 1), (0x4B, "PgUp", "Page Up", 17.25, 1),
    (0x53, "Num", "Num Lock", 18.5, 1), (0x54, "/", "Keypad /", 19.5, 1), (0x55, "*", "Keypad *", 20.5, 1),
    (0x56, "-", "Keypad -", 21.5, 1),
]

TOP_ROW = [
    (0x2B, "Tab", "Tab", 0, 1.5),
    (0x14, "Q", "Q", 1.5, 1), (0x1A, "W", "W", 2.5, 1), (0x08, "E", "E", 3.5, 1), (0x15, "R", "R", 4.5, 1),
    (0x17, "T", "T", 5.5, 1), (0x1C, "Y", "Y", 6.5, 1), (0x18, "U", "U", 7.5, 1), (0x0C, "I", "I", 8.5, 1),
    (0x12, "O", "O", 9.5, 1), (0x13, "P", "P", 10.5, 1), (0x2F, "[", "Left bracket", 11.5, 1),
    (0x30, "]", "Right bracket", 12.5, 1), (0x31, "\\", "Backslash", 13.5, 1.5),
    (0x4C, "Del", "Delete", 15.25, 1), (0x4D, "End", "End", 16.25, 1), (0x4E, "PgDn", "Page Down", 17.25, 1),
    (0x5F, "7", "Keypad 7", 18.5, 1), (0x60, "8", "Keypad 8", 19.5, 1), (0x61, "9", "Keypad 9", 20.5, 1),
    (0x57, "+", "Keypad +", 21.5, 1, 2),
]

HOME_ROW = [
    (0x39, "Caps", "Caps Lock", 0, 1.75),
    (0x04, "A", "A", 1.75, 1), (0x16, "S", "S", 2.75, 1), (0x07, "D", "D", 3.75, 1), (0x09, "F", "F", 4.75, 1),
    (0x0A, "G", "G", 5.75, 1), (0x0B, "H", "H", 6.75, 1), (0x0D, "J", "J", 7.75, 1), (0x0E, "K", "K", 8.75, 1),
    (0x0F, "L", "L", 9.75, 1), (0x33, ";", "Semicolon", 10.75, 1), (0x34, "'", "Apostrophe", 11.75, 1),
    (0x28, "Enter", "Enter", 12.75, 2.25),
    (0x5C, "4", "Keypad 4", 18.5, 1), (0x5D, "5", "Keypad 5", 19.5, 1), (0x5E, "6", "Keypad 6", 20.5, 1),
]

SHIFT_ROW = [
    (0xE1, "Shift", "Left Shift", 0, 2.25),
    (0x1D, "Z", "Z", 2.25, 1), (0x1B, "X", "X", 3.25, 1), (0x06, "C", "C", 4.25, 1), (0x19, "V", "V", 5.25, 1),
    (0x05, "B", "B", 6.25, 1), (0x11, "N", "N", 7.25, 1), (0x10, "M", "M", 8.25, 1),
    (0x36, ",", "Comma", 9.25, 1), (0x37, ".", "Period", 10.25, 1), (0x38, "/", "Slash", 11.25, 1),
    (0xE5, "Shift", "Right Shift", 12.25, 2.75),
    (0x52, "\u2191", "Up arrow", 16.25, 1),
    (0x59, "1", "Keypad 1", 18.5, 1), (0x5A, "2", "Keypad 2", 19.5, 1), (0x5B, "3", "Keypad 3", 20.5, 1),
    (0x58, "Enter", "Keypad Enter", 21.5, 1, 2),
]

ARROWS_AND_KEYPAD = [
    (0x50, "\u2190", "Left arrow", 15.25, 1), (0x51, "\u2193", "Down arrow", 16.25, 1),
    (0x4F, "\u2192", "Right arrow", 17.25, 1),
    (0x62, "0", "Keypad 0", 18.5, 2), (0x63, ".", "Keypad .", 20.5, 1),
]

# Both boards keep the full 104-key set and fit Fn in beside the right Windows key.
BOTTOM_ROW_FN_BESIDE_WIN = [
    (0xE0, "Ctrl", "Left Ctrl", 0, 1.25), (0xE3, "Win", "Left Windows", 1.25, 1.25),
    (0xE2, "Alt", "Left Alt", 2.5, 1.25), (0x2C, "", "Space", 3.75, 6.25),
    (0xE6, "Alt", "Right Alt", 10, 1), (0xE7, "Win", "Right Windows", 11, 1),
    (0xAF, "Fn", "Fn", 12, 1), (0x65, "Menu", "Menu", 13, 1), (0xE4, "Ctrl", "Right Ctrl", 14, 1),
] + ARROWS_AND_KEYPAD

# Lighting modes: (name text, mode number, capability bits, what the bits show).
LIGHT_MODES = [
    (401, 1, 0x0047, "brightness, speed, left/right, preset row 1"),
    (402, 2, 0x0023, "brightness, speed, single colour or multicolour"),
    (403, 3, 0x1003, "brightness, speed, preset row 3"),
    (404, 4, 0x0031, "brightness, colour editor, single colour or multicolour"),
    (405, 5, 0x004B, "brightness, speed, top/bottom, preset row 1"),
    (406, 6, 0x0003, "brightness, speed"),
    (407, 7, 0x0083, "brightness, speed, preset row 2"),
    (408, 8, 0x0101, "brightness, per-key colours"),
    (409, 9, 0x0043, "brightness, speed, preset row 1"),
    (410, 10, 0x0801, "brightness, six area colours"),
    (411, 11, 0x0200, "music rhythm (left out on a wireless link)"),
    (412, 12, 0x0400, "screen colours"),
]

# The K7 (device type 201) cannot follow the screen: the live colour step runs only for
# device types below 200.
SCREEN_MODE = 0x0400
K7_LIGHT_MODES = [m for m in LIGHT_MODES if not m[2] & SCREEN_MODE]

MODELS = [
    {
        "device_info": "kv201",
        "title": "Keyvane K7: full-size ANSI board (104 keys) plus Fn beside the Windows keys",
        "bottom": BOTTOM_ROW_FN_BESIDE_WIN,
        "firmware": ("105", "FirmwareUpdateTool-105.zip", "https://keyvane.example/firmware/kv201/"),
        "light_modes": K7_LIGHT_MODES,
    },
    {
        "device_info": "kv100",
        "title": "Keyvane K3: full-size ANSI board, Fn beside both Windows keys",
        "bottom": BOTTOM_ROW_FN_BESIDE_WIN,
        "firmware": ("102", "FirmwareUpdateTool-102.zip", "https://keyvane.example/firmware/kv100/"),
        "light_modes": LIGHT_MODES,
    },
]

MATRIX_COLS = 22  # one column per key unit of the widest row


def px(units):
    return int(round(units * UNIT))


def build(model):
    rows = [FUNCTION_ROW, NUMBER_ROW, TOP_ROW, HOME_ROW, SHIFT_ROW, model["bottom"]]
    keys = []
    for row, entries in enumerate(rows):
        for entry in entries:
            code, label, desc, x, w = entry[:5]
            h = entry[5] if len(entry) > 5 else 1
            col = int(math.floor(x))  # the key's left edge in whole units
            rect = (MARGIN + px(x) + GAP // 2, MARGIN + px(ROW_Y[row]) + GAP // 2, px(w) - GAP, px(h) - GAP)
            keys.append({"code": code, "name": label, "desc": desc, "row": row, "col": col, "rect": rect})
    for index, key in enumerate(keys):
        key["index"] = index
    width = MARGIN * 2 + px(22.5)
    height = MARGIN * 2 + px(ROW_Y[-1] + 1)
    return keys, width, height


def render(model):
    keys, width, height = build(model)
    info = model["device_info"]
    version, file, url = model["firmware"]
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f"<!-- {model['title']}.",
           "     Written by tools/layoutgen/layoutgen.py: change the script and run it again. -->",
           "<device.info>",
           '  <menu macro="1" light_mode="1"/>',
           '  <function sleep_time="10"/>',
           f"  <firmware version={quoteattr(version)} file={quoteattr(file)} url={quoteattr(url)}/>",
           '  <light rgb_keyboard="1" default_mode="1" default_brightness="4" default_speed="3"'
           ' brightness_max="4" speed_max="4">',
           "    <!-- name: text number of the mode's name; attribute: capability bits, in decimal -->"]
    for name, mode, bits, what in model["light_modes"]:
        out.append(f'    <info name="{name}" mode="{mode}" attribute="{bits}"/>'
                   f"  <!-- 0x{bits:04X}: {what} -->")
    out.append("  </light>")
    out.append(f'  <Keyboard xpos="270" ypos="70" width="{width}" height="{height}" image="{info}.png"'
               f' row_count="{len(ROW_Y)}" col_count="{MATRIX_COLS}">')
    out.append("    <!-- code: key code in hexadecimal; row_col: matrix row#column;"
               " rect: left#top#width#height in picture pixels -->")
    out.append("    <KeyItems>")
    for k in keys:
        l, t, w, h = k["rect"]
        out.append(f'      <key code="0x{k["code"]:02X}" name={quoteattr(k["name"])} desc={quoteattr(k["desc"])}'
                   f' key_index="{k["index"]}" light_index="{k["index"]}" row_col="{k["row"]}#{k["col"]}"'
                   f' rect="{l}#{t}#{w}#{h}"/>')
    out.append("    </KeyItems>")
    out.append("  </Keyboard>")
    out.append("</device.info>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=str(pathlib.Path(__file__).resolve().parents[2] / "data" / "layouts"))
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    out_dir = pathlib.Path(args.out)
    stale = []
    for model in MODELS:
        path = out_dir / f"{model['device_info']}.xml"
        text = render(model)
        if args.check:
            if not path.exists() or path.read_text(encoding="utf-8") != text:
                stale.append(str(path))
        else:
            out_dir.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
            print(f"wrote {path}")
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
