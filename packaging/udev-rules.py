#!/usr/bin/env python3
"""Writes the udev rules that let the user at the seat open the Keyvane keyboards' vendor
command interfaces, from the catalogue in config.xml:

    udev-rules.py CONFIG.XML OUTPUT.RULES

Only hidraw nodes of USB interfaces 1 and 2 (commands) and 3 (live colours) are granted.
Interface 0 carries the keystrokes and is never granted; neither is any input event node,
/dev/uhid or the driver's virtual device: keystrokes stay the kernel's and the service's.
"""
import sys
import xml.etree.ElementTree as ET

# USB interfaces the program opens; 00 (the keyboard itself) is left out on purpose.
COMMAND_INTERFACES = ("01", "02", "03")


def keyboards(config_path):
    """(vid, pid, description) of every connection mode, in catalogue order, without repeats."""
    root = ET.parse(config_path).getroot()
    seen = set()
    found = []
    for keyboard in root.iter("keyboard"):
        for mode in keyboard.iter("mode"):
            vid = mode.get("vid", "").strip().lower()
            pid = mode.get("pid", "").strip().lower()
            for value in (vid, pid):
                if len(value) != 4 or any(c not in "0123456789abcdef" for c in value):
                    raise SystemExit(f"{config_path}: <mode> id '{value}' is not four hex digits")
            if (vid, pid) in seen:
                continue
            seen.add((vid, pid))
            found.append((vid, pid, f"{keyboard.get('name', '?')}, {mode.get('desc', 'mode ' + mode.get('value', '?'))}"))
    if not found:
        raise SystemExit(f"{config_path}: names no keyboard (no <mode vid=.. pid=..>)")
    return found


def rules(config_path):
    lines = [
        "# Keyvane: the user at the seat may open the keyboards' vendor command interfaces",
        "# (USB interfaces 1 and 2) and live-colour interface (3) through hidraw; nothing else.",
        "# Generated from config.xml at build time; edits are lost on the next build.",
        "# Numbered below 73 so that uaccess takes effect.",
        "",
        'ACTION=="remove", GOTO="keyvane_end"',
        'SUBSYSTEM!="hidraw", GOTO="keyvane_end"',
        # idVendor sits on the USB device and bInterfaceNumber on its interface; one rule's
        # ATTRS{} must all match on one parent, so the ids come from usb_id as properties.
        # Its ID_USB_* names: usb_id leaves ID_VENDOR_ID alone when another rule set ID_BUS.
        'IMPORT{builtin}="usb_id"',
        "",
    ]
    interfaces = "|".join(COMMAND_INTERFACES)
    for vid, pid, desc in keyboards(config_path):
        lines.append(f"# {desc}")
        lines.append(
            f'ENV{{ID_USB_VENDOR_ID}}=="{vid}", ENV{{ID_USB_MODEL_ID}}=="{pid}", '
            f'ENV{{ID_USB_INTERFACE_NUM}}=="{interfaces}", TAG+="uaccess"'
        )
    lines += ["", 'LABEL="keyvane_end"', ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: udev-rules.py CONFIG.XML OUTPUT.RULES\n")
        return 2
    text = rules(argv[1])
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
