"""Pictures of terminal windows, read cell by cell: where the 80x25 cells
lie in the window, the colours the terminal shows for its 16 colour
numbers, and whether the program's screen matches a reference rendering
of the same text and colours in the same terminal.

Pictures are taken with ImageMagick's import and read as raw RGB bytes
(ImageMagick's convert), so that nothing beyond Debian's imagemagick is
needed."""
import subprocess

ROWS, COLUMNS = 25, 80

# The PC colour order (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
# 6 brown, 7 grey, 8-15 their bright forms) in the terminal's colour
# numbers: the colour table every renderer of the screen must follow.
PC_TO_TERMINAL = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


class Picture:
    """An RGB picture: width, height and 3 bytes per pixel."""

    def __init__(self, path):
        self.path = path
        size = subprocess.run(["identify", "-format", "%w %h", str(path)], check=True,
                              capture_output=True, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def row(self, y, x, width):
        at = (y * self.width + x) * 3
        return self.rgb[at:at + width * 3]


def take_picture(xserver, window, path):
    xserver.run(["import", "-window", str(window), f"png:{path}"], check=True)
    return Picture(path)


class Grid:
    """Where the cells lie: the first cell's top-left pixel and the cell
    size, found from a picture of the screen filled with one colour (the
    terminal's padding and border keep theirs)."""

    def __init__(self, picture):
        fill = picture.pixel(picture.width // 2, picture.height // 2)
        xs, ys = [], []
        for y in range(0, picture.height):
            line = picture.row(y, 0, picture.width)
            first = _find_pixel(line, fill)
            if first < 0:
                continue
            ys.append(y)
            xs.append(first)
            xs.append(_rfind_pixel(line, fill))
        if not ys:
            raise ValueError("no filled screen in the picture")
        self.left, self.top = min(xs), min(ys)
        self.cell_width = (max(xs) - self.left + 1) // COLUMNS
        self.cell_height = (max(ys) - self.top + 1) // ROWS
        if self.cell_width < 4 or self.cell_height < 6:
            raise ValueError(f"cells of {self.cell_width}x{self.cell_height} pixels")

    def cell_origin(self, row, column):
        return (self.left + column * self.cell_width, self.top + row * self.cell_height)

    def centre(self, row, column):
        x, y = self.cell_origin(row, column)
        return (x + self.cell_width // 2, y + self.cell_height // 2)

    def cell_rows(self, picture, row, column):
        x, y = self.cell_origin(row, column)
        return [picture.row(y + dy, x, self.cell_width) for dy in range(self.cell_height)]


def _find_pixel(line, rgb):
    target = bytes(rgb)
    at = line.find(target)
    while at >= 0 and at % 3:
        at = line.find(target, at + 1)
    return at // 3 if at >= 0 else -1


def _rfind_pixel(line, rgb):
    target = bytes(rgb)
    at = line.rfind(target)
    while at >= 0 and at % 3:
        at = line.rfind(target, 0, at + 2)
    return at // 3 if at >= 0 else -1


def palette_from(picture, grid):
    """The terminal's colours 0-15, from a picture of rows 1-16 each filled
    with its colour's background."""
    return [picture.pixel(*grid.centre(colour, COLUMNS // 2)) for colour in range(16)]


def distance(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def background(picture, grid, row, column):
    """A cell's background: the colour most of its corners show."""
    x, y = grid.cell_origin(row, column)
    w, h = grid.cell_width - 1, grid.cell_height - 1
    corners = [picture.pixel(x, y), picture.pixel(x + w, y), picture.pixel(x, y + h),
               picture.pixel(x + w, y + h)]
    return max(corners, key=corners.count)


def differing_cells(shown, reference, grid, skip=()):
    """The cells (row, column) whose pixels differ from the reference's by
    more than the antialiasing of one glyph edge."""
    cells = []
    for row in range(ROWS):
        for column in range(COLUMNS):
            if (row, column) in skip:
                continue
            a = grid.cell_rows(shown, row, column)
            b = grid.cell_rows(reference, row, column)
            if a == b:
                continue
            changed = sum(1 for ra, rb in zip(a, b) for i in range(0, len(ra), 3)
                          if distance(ra[i:i + 3], rb[i:i + 3]) > 64)
            if changed * 30 > grid.cell_width * grid.cell_height:
                cells.append((row, column))
    return cells


def colour_faults(picture, grid, cells, palette, colours, skip=()):
    """Cells whose background is not the terminal's colour for the cell's
    colour number, and colour pairs whose glyphs never show the foreground
    colour.  cells[row][column] is (character, foreground, background) in
    the terminal's colour numbers; a terminal type of 8 colours shows the
    bright ones as bold (which some terminals brighten) or dark."""
    faults = []
    glyphs = {}
    for row in range(ROWS):
        for column in range(COLUMNS):
            if (row, column) in skip:
                continue
            char, fg, bg = cells[row][column]
            seen = background(picture, grid, row, column)
            if colours < 16 and bg >= 8:
                bg -= 8
            if bg >= 0 and distance(seen, palette[bg]) > 24:
                faults.append(f"row {row + 1} column {column + 1}: background {seen}, "
                              f"not colour {bg} {palette[bg]}")
            if fg >= 0 and char not in " \u00a0":
                wanted = [palette[fg]] + ([palette[fg - 8]] if colours < 16 and fg >= 8 else [])
                # Antialiased glyphs may never reach their full colour: a
                # pixel well on the foreground's side of the background
                # counts.
                shows = any(distance(line[i:i + 3], colour) * 3 <= distance(colour, seen)
                            for line in grid.cell_rows(picture, row, column)
                            for i in range(0, len(line), 3) for colour in wanted)
                total, showing = glyphs.get((fg, bg), (0, 0))
                glyphs[(fg, bg)] = (total + 1, showing + shows)
    for (fg, bg), (total, showing) in sorted(glyphs.items()):
        if showing * 10 < total * 8:
            faults.append(f"colour {fg} on {bg}: foreground shown in {showing} of {total} glyphs")
    return faults[:20]
