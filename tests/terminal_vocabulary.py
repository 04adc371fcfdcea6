"""The terminal renderer's vocabulary, read from terminal_vocabulary.txt beside this file: the
control characters, control sequences and rendition numbers it may send.

    import terminal_vocabulary as vocabulary
    vocabulary.CONTROLS         {byte: name}
    vocabulary.allows_csi(private, parameters, final)
    vocabulary.SGR              {number: (name, value)}, value None for reset
    vocabulary.renditions(numbers)
                                the (name, value) pairs that a rendition's numbers set, in order,
                                or None when they are not in the vocabulary; a colour of the
                                256-colour palette is ("palette", n), a direct one ("rgb", r, g, b)
"""

import os

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "terminal_vocabulary.txt")


def _read(path):
    controls, sequences, sgr, extended = {}, {}, {}, {}
    with open(path, encoding="ascii") as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            kind = fields[0]
            if kind == "control":
                controls[int(fields[2], 16)] = fields[1]
            elif kind == "csi":
                sequences.setdefault(fields[2], set()).add(fields[1])
            elif kind == "sgr":
                first, last, name, base = int(fields[1]), int(fields[2]), fields[3], fields[4]
                for n in range(first, last + 1):
                    sgr[n] = (name, None if base == "-" else int(base) + n - first)
            elif kind in ("palette", "direct"):
                extended[(int(fields[1]), kind)] = fields[2]
            else:
                raise ValueError(f"{path}: unknown kind of line: {line.strip()}")
    return controls, sequences, sgr, extended


CONTROLS, _SEQUENCES, SGR, _EXTENDED = _read(PATH)
_SELECTOR_KINDS = {5: "palette", 2: "direct"}


def renditions(numbers):
    found = []
    i = 0
    while i < len(numbers):
        n = numbers[i]
        kind = _SELECTOR_KINDS.get(numbers[i + 1]) if i + 1 < len(numbers) else None
        name = _EXTENDED.get((n, kind))
        if name is not None and kind == "palette":
            if i + 2 >= len(numbers) or not 16 <= numbers[i + 2] <= 255:
                return None
            found.append((name, ("palette", numbers[i + 2])))
            i += 3
        elif name is not None:
            rgb = numbers[i + 2:i + 5]
            if len(rgb) != 3 or not all(0 <= v <= 255 for v in rgb):
                return None
            found.append((name, ("rgb",) + tuple(rgb)))
            i += 5
        elif n in SGR:
            found.append(SGR[n])
            i += 1
        else:
            return None
    return found


def _numbers(text):
    """The numbers of a parameter string, None when a field is not a plain decimal number."""
    if not text:
        return []
    fields = text.split(";")
    if not all(field.isdigit() for field in fields):
        return None
    return [int(field) for field in fields]


def _matches(form, parameters):
    if form == "-":
        return parameters == ""
    if form in ("count", "position", "sgr"):
        numbers = _numbers(parameters)
        if numbers is None:
            return False
        if form == "sgr":
            return renditions(numbers) is not None
        most = 1 if form == "count" else 2
        return len(numbers) <= most and all(n >= 1 for n in numbers)
    return parameters == form


def allows_csi(private, parameters, final):
    """Whether ESC [ private parameters final is in the vocabulary; private is "" or "?"."""
    return any(_matches(form, private + parameters) for form in _SEQUENCES.get(final, ()))
