"""The screens of a miaid run as the terminal should show them, and the keys of a standard
session that reaches the report."""

from tmux_terminal import BLACK, BROWN, DEFAULT, RED, Expected

ENTER = b"\r"
BACKSPACE = b"\x7f"
ESC = b"\x1b"
LEFT = b"\x1b[D"
RIGHT = b"\x1b[C"
CTRL_LEFT = b"\x1b[1;5D"
CTRL_C = b"\x03"
CTRL_Z = b"\x1a"
BREAK = b"\x1c"  # Ctrl+\

PROMPT_ROW, PROMPT_COLUMN = 14, 28
TYPING_COLUMN = 52  # right after "Press 'RETURN' to go on."


def colours(colour):
    """Foreground and background of the program's texts: brown on black, or the terminal's
    default colours when colour is off."""
    return (BROWN, BLACK) if colour else (DEFAULT, DEFAULT)


def warning_screen(width=80, height=25, colour=True, top=0):
    """The warning screen with its rows moved down by `top`."""
    fg, bg = colours(colour)
    screen = Expected(width, height, bg)
    screen.put(top + 4, 31, "**** WARNING ****", fg=RED if colour else DEFAULT, bg=bg, blink=True)
    screen.put(top + 6, 4, "This program is not meant as a substitute for sound", fg, bg)
    screen.put(top + 7, 4, "clinical practice and judgement.  It's meant as an aid.", fg, bg)
    screen.put(top + PROMPT_ROW, PROMPT_COLUMN, "Press 'RETURN' to go on.", fg, bg)
    return screen


def waiting_warning(typed="", width=80, height=25, colour=True, alternate=True):
    """The warning screen while the run waits for Enter: `typed` echoed after the prompt, the
    cursor shown right behind it. Tests wait for it before typing, so that no key reaches the
    terminal before the program has taken the keyboard over."""
    fg, _ = colours(colour)
    screen = warning_screen(width, height, colour)
    if typed:
        screen.put(PROMPT_ROW, TYPING_COLUMN, typed, fg, screen.rows[0][0].bg)
    screen.alternate_on = alternate
    return screen.expect_cursor(PROMPT_ROW, TYPING_COLUMN + len(typed), True)


DETAILS = [
    ("NAME                         ", "JOHN DOWNE"),
    ("SEX    (M OR F)              ", "M"),
    ("AGE (IN YEARS)               ", "45"),
    ("DATE  (ANY FORMAT)           ", "1/2/81"),
    ("DOCTOR/CLINIC                ", "DR X"),
]

# Every finding prompt the standard session brings up, with its "? " where it has one, and
# the answer. Both conditional questions are asked.
FINDINGS = [
    ("HISTORY OF PREVIOUS M.I.? ( YES OR NO ) ", "YES"),
    ("T WAVES NORMAL?                         ", "NO"),
    ("T WAVES INVERTED >= 1mm OR >.25 R WAVE? ", "Y"),
    ("DYSPNEA?                                ", "NO"),
    ("ST SEGMENT NORMAL?                      ", "N"),
    ("ST SEGMENT ELEVATED OR DEPRESSED >= 1mm?", "YES"),
    ("CHEST PAIN LOCATION LOWER OR MID STERNUM? ", "YES"),
    ("CHEST PAIN MOST IMPORTANT COMPLAINT?    ", "NO"),
    ("HISTORY OF ANGINA?                      ", "NO"),
]

# The name is typed with a correction: JOHN DOWNX, Backspace, E.
DETAIL_KEYS = (ENTER + b"JOHN DOWNX" + BACKSPACE + b"E" + ENTER +
               b"".join(answer.encode() + ENTER for _, answer in DETAILS[1:]))
FINDING_KEYS = b"".join(answer.encode() + ENTER for _, answer in FINDINGS)


def question_screen(answered, width=80, height=25):
    """The questionnaire with the details and the first `answered` findings answered; the
    cursor waits after the next finding's prompt."""
    screen = Expected(width, height, BLACK)
    for row, (prompt, answer) in enumerate(DETAILS, start=1):
        screen.put(row, 1, prompt + "? " + answer)
    for index, (prompt, answer) in enumerate(FINDINGS[:answered + 1]):
        screen.put(9 + index, 1, prompt + (answer if index < answered else ""))
    next_prompt = FINDINGS[answered][0]
    return screen.expect_cursor(9 + answered, len(next_prompt) + 1, True)


# The report of the standard session before its last line end: (row, column, text).
REPORT = [
    (1, 4, "DATE: 1/2/81"),
    (3, 1, "PATIENT: JOHN DOWNE"),
    (3, 40, "DOCTOR/CLINIC:DR X"),
    (5, 1, "AGE: 45  MALE"),
    (7, 1, "   SYMPTOMS"),
    (7, 44, "ECG FINDINGS"),
    (8, 1, "   ========"),
    (8, 44, "============"),
    (9, 1, "NO HISTORY OF ANGINA"),
    (9, 40, "T WAVES ABNORMAL"),
    (10, 1, "PREVIOUS M.I."),
    (10, 40, "T WAVE INVERSION>= 1mm OR >.25 R WAVE"),
    (11, 1, "LOCALIZED CHEST PAIN"),
    (11, 40, "ST SEGMENT ABNORMAL"),
    (12, 1, "CHEST PAIN NOT PRIMARY SYMPTOM"),
    (12, 40, "MAJOR ST SEGMENT ABNORMALITY PRESENT"),
    (13, 1, "NO DYSPNEA PRESENT"),
    (17, 1, "   BASED ON THE ABOVE DATA THE PROBABILITY FOR AN ACUTE"),
    (18, 1, "   MYOCARDIAL INFARCTION IS "),
    (22, 1, "<The Usefulness of a Predictive Instrument to "),
    (23, 1, "Reduce Inappropriate Admissions to the CCU,"),
    (24, 1, "Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>"),
]
HIGH_ROW, HIGH_COLUMN = 18, 29


def report_screen(width=80, height=25, top=0):
    """The standard session's report with row 1 (the date line) on row `top` + 1; rows that
    would stand above row 1 are left out."""
    screen = Expected(width, height, BLACK)
    for row, column, text in REPORT:
        if top + row >= 1:
            screen.put(top + row, column, text)
    screen.put(top + HIGH_ROW, HIGH_COLUMN, "HIGH", fg=RED, blink=True)
    return screen


def view(screen, height, cursor_row=None):
    """The rows of the screen that a window `height` rows high shows, one shorter than the
    scrolling window's 24: those from the first that keeps the cursor's row in view, counted
    from the top (the view follows a cursor that only goes down). `cursor_row` stands for a
    screen whose cursor is not checked."""
    row = cursor_row if cursor_row is not None else screen.cursor[0]
    top = max(1, min(row, 24) - height + 1)
    part = Expected(screen.width, height)
    part.rows = screen.rows[top - 1:top - 1 + height]
    if screen.cursor is not None:
        part.expect_cursor(screen.cursor[0] - top + 1, screen.cursor[1], screen.cursor_visible)
    part.alternate_on = screen.alternate_on
    return part


def wrapped(screen, width):
    """The screen's rows as a terminal `width` columns wide shows them when each row is written
    whole, up to its last character, and wraps onto as many lines as it takes."""
    lines = []
    for row in screen.rows:
        used = max((c + 1 for c, cell in enumerate(row) if cell.char != " "), default=0)
        for start in range(0, max(used, 1), width):
            lines.append(row[start:min(start + width, used)])
    narrow = Expected(width, len(lines), screen.rows[0][0].bg)
    for line, cells in zip(narrow.rows, lines):
        line[:len(cells)] = cells
    narrow.alternate_on = screen.alternate_on
    return narrow
