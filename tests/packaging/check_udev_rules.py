#!/usr/bin/env python3
"""Checks the generated udev rules against the catalogue:

    check_udev_rules.py CONFIG.XML RULES

Every catalogue keyboard (vid/pid of each <mode>) is granted, only on its hidraw nodes of USB
interfaces 01..03, and nothing else is: no interface 00, no event node, no /dev/uhid, no
virtual device, no mode or group widening. The checker is then run on broken copies of the
same file, each of which it must refuse, so a checker that lets everything through fails too.
"""
import re
import sys
import xml.etree.ElementTree as ET

ALLOWED_INTERFACES = {"01", "02", "03"}
KEY = re.compile(r'(\w+)(?:\{([^}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"')


def catalogue(config_path):
    ids = set()
    for mode in ET.parse(config_path).getroot().iter("mode"):
        ids.add((mode.get("vid").lower(), mode.get("pid").lower()))
    return ids


def problems(text, expected_ids):
    """What is wrong with the rules text; empty when it is right."""
    found = []
    granted = set()
    hidraw_only = False
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        where = f"line {number}: {line}"
        lowered = line.lower()
        for word in ("event", "uhid", "input", "deed", "feed", "js", "mouse"):
            if re.search(rf"\b{word}", lowered):
                found.append(f"names '{word}': {where}")
        keys = KEY.findall(line)
        if not keys:
            found.append(f"not a rule: {where}")
            continue
        matches = {(k, a): v for k, a, op, v in keys if op in ("==", "!=")}
        assigns = [(k, a, op, v) for k, a, op, v in keys if op not in ("==", "!=")]
        for k, a, op, v in assigns:
            if k in ("MODE", "GROUP", "OWNER", "RUN", "PROGRAM", "SYMLINK"):
                found.append(f"assigns {k}: {where}")
        if any(k == "SUBSYSTEM" and op == "!=" and v == "hidraw" for k, a, op, v in keys) and "GOTO" in line:
            hidraw_only = True
        if not any(k == "TAG" and v == "uaccess" for k, a, op, v in assigns):
            continue
        if not hidraw_only:
            found.append(f"grants before the hidraw-only guard: {where}")
        vid = matches.get(("ENV", "ID_USB_VENDOR_ID"))
        pid = matches.get(("ENV", "ID_USB_MODEL_ID"))
        interfaces = matches.get(("ENV", "ID_USB_INTERFACE_NUM"))
        if vid is None or pid is None or interfaces is None:
            found.append(f"grants without vendor, product and interface: {where}")
            continue
        extra = set(interfaces.split("|")) - ALLOWED_INTERFACES
        if extra or not interfaces:
            found.append(f"grants interfaces {sorted(extra)}: {where}")
        if (vid, pid) not in expected_ids:
            found.append(f"grants {vid}:{pid}, which the catalogue does not name: {where}")
        granted.add((vid, pid))
    for vid, pid in sorted(expected_ids - granted):
        found.append(f"catalogue keyboard {vid}:{pid} is not granted")
    return found


def broken_copies(text, expected_ids):
    """(what was broken, text) pairs: each must be refused."""
    vid, pid = sorted(expected_ids)[0]
    grant = next(line for line in text.splitlines() if 'TAG+="uaccess"' in line)
    return [
        ("keystroke interface 00", text.replace('=="01|02|03"', '=="00|01|02|03"', 1)),
        ("a keyboard left out", "\n".join(l for l in text.splitlines() if f'=="{pid}"' not in l)),
        ("/dev/uhid", text + '\nKERNEL=="uhid", SUBSYSTEM=="misc", TAG+="uaccess"\n'),
        ("event node", text.replace("LABEL=", f'KERNEL=="event*", TAG+="uaccess"\nLABEL=')),
        ("virtual device", text + '\nSUBSYSTEM=="hidraw", KERNELS=="0006:DEED:FEED.*", TAG+="uaccess"\n'),
        ("world-writable mode", text.replace('TAG+="uaccess"', 'MODE="0666"', 1)),
        ("no interface match", text.replace(', ENV{ID_USB_INTERFACE_NUM}=="01|02|03"', "", 1)),
        ("no hidraw guard", text.replace('SUBSYSTEM!="hidraw", GOTO="keyvane_end"', "")),
        ("foreign keyboard", text.replace("LABEL=", grant.replace(f'"{vid}"', '"1234"') + "\nLABEL=")),
    ]


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: check_udev_rules.py CONFIG.XML RULES\n")
        return 2
    expected = catalogue(argv[1])
    with open(argv[2], encoding="utf-8") as f:
        text = f.read()
    failed = False
    for p in problems(text, expected):
        print(f"{argv[2]}: {p}")
        failed = True
    for what, copy in broken_copies(text, expected):
        if not problems(copy, expected):
            print(f"the checker let a broken copy through: {what}")
            failed = True
    if not failed:
        print(f"{argv[2]}: {len(expected)} keyboards granted on interfaces 01..03 only")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
