#!/usr/bin/env python3
"""tonarix and tonalog against PCX files written and read by ImageMagick,
GraphicsMagick, netpbm, Pillow and FFmpeg.

Expected values always come from what a peer tool decodes from the input
(netpbm's pcxtoppm: it reads a scan's bits the way the file's own colour map
says, as our programs do; GraphicsMagick for its own files, whose rows may
be stored as they are, which netpbm does not read), never from our own
decoder. Every file tonarix writes is parsed here independently and read
back by every tool.

    interop_test.py --tonarix PATH --tonalog PATH --suite scans --writer netpbm
    interop_test.py ... --suite palette-images --writer pillow
    interop_test.py ... --suite sample-scan --sample examples/sample-scan.pcx
    interop_test.py ... --suite colour-layouts --writer ghostscript-pcx16
    interop_test.py ... --suite fax
    interop_test.py ... --suite stored-and-coded

Exit status 0 when every check passes, 1 on a failure, 77 when a tool that
the tests need is not installed.
"""

import argparse
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SKIPPED = 77

try:
    from PIL import Image
except ImportError:
    print("interop tests skipped: Pillow (python3-pil) is not installed")
    sys.exit(SKIPPED)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pcx_reading import PcxFault, header_word, read_gray_file, rgb_bytes  # noqa: E402
from peer_tools import READERS, WRITERS_OF_COLOUR_LAYOUTS, PeerTools, reference_reader  # noqa: E402

# Widths that are and are not multiples of 8, 16 and 24.
SCAN_WIDTHS = (1000, 1001, 1712, 2550, 2551)
SCAN_HEIGHT = 100  # 16 cell rows, one 16-cell block high, 4 lines never read
PALETTE_WIDTHS = (320, 319, 1)
PALETTE_HEIGHT = 48
SETTINGS_FILE = "TONASTAT.$$$"

# Set by main() before the tests run; read only.
OPTIONS = None
TOOLS = None


# ---------------------------------------------------------------- fixtures

def make_scan_image(width, height, seed):
    """A mode "1" scan of random pixels whose share of white steps through
    0/36 .. 36/36 from cell to cell, out to the very last column, so that a
    decoder that loses its place at a line's end cannot stay aligned by luck."""
    rng = random.Random(seed)
    im = Image.new("1", (width, height), 0)
    px = im.load()
    for y in range(height):
        for x in range(width):
            cell = (x // 6) * 7 + (y // 6) * 11
            px[x, y] = 1 if rng.randrange(36) < cell % 37 else 0
    return im


def make_palette_image(width, height, seed):
    """A mode "P" image in a checkerboard of dark and bright 12 x 12 squares
    with noise, over a palette whose luminance roughly follows the index
    (indices up to 249, so values above 191 occur). A decoder that loses
    its place in a row shifts the squares, which the block means show."""
    rng = random.Random(seed)
    im = Image.new("P", (width, height))
    im.putpalette([max(0, min(255, k + rng.randrange(-50, 51))) for k in range(256) for _ in range(3)])
    data = []
    for y in range(height):
        for x in range(width):
            base = 200 if (x // 12 + y // 12) % 2 else 50
            data.append(max(0, min(255, base + (2 * x) % 40 - 20 + rng.randrange(-30, 31))))
    im.putdata(data)
    return im


def raw_header(path):
    with open(path, "rb") as f:
        return f.read(128)


# ------------------------------------------------------ independent values

def white_mask_rows(rgb):
    """Rows of 0/1 bytes, 1 for a white pixel, from a decoded two-tone image."""
    width, height = rgb.size
    gray = rgb.convert("L").tobytes()
    to_bit = bytes(1 if v > 127 else 0 for v in range(256))
    return [gray[y * width:(y + 1) * width].translate(to_bit) for y in range(height)]


def cell_levels(rgb):
    """Cell levels (white pixels of each whole 6 x 6 cell), row by row."""
    width, height = rgb.size
    rows = white_mask_rows(rgb)
    cells = width // 6
    levels = []
    for r in range(height // 6):
        acc = [0] * cells
        for line in rows[6 * r:6 * r + 6]:
            for c in range(cells):
                acc[c] += sum(line[6 * c:6 * c + 6])
        levels.append(bytes(acc))
    return levels


def gamma_ramp(gamma, brightness):
    """The 37 grays of cell levels 0..36: (k / 36) ^ (1 / gamma) x 255, floored,
    ends fixed at 0 and 255, then brightness added with saturation."""
    exponent = 1.0 / struct.unpack("<f", struct.pack("<f", gamma))[0]  # gamma is read as a float
    ramp = [0] + [int((k / 36) ** exponent * 255) for k in range(1, 36)] + [255]
    return [min(255, max(0, v + brightness)) for v in ramp]


def mode_grays(letter):
    """The gray values of the used palette entries of a gray mode."""
    if letter == "N":
        return [4 * l + l // 16 for l in range(64)]
    if letter == "H":
        return [8 * f + f // 4 for f in range(32)]
    if letter == "Q":
        return [17 * h for h in range(16)]
    if letter == "E":
        return [17 * d - d // 4 for d in range(16)] + [17 * c - c // 4 + 3 for c in range(16)]
    raise ValueError(letter)


def gray_palette(grays):
    return [(g, g, g) for g in grays] + [(0, 0, 0)] * (256 - len(grays))


def stretched(tenths, contrast):
    """A tone in tenths after the contrast stretch about the middle, 1275."""
    if contrast == 0:
        return tenths
    product = (tenths - 1275) * contrast
    shift = abs(product) // 32 * (1 if product >= 0 else -1)  # the division truncates toward zero
    return min(2550, max(0, tenths + shift))


# ------------------------------------------------------------ test helpers

class InteropCase(unittest.TestCase):
    maxDiff = 2000

    def run_program(self, program, args, answers, cwd):
        result = subprocess.run([program] + args, input=answers.encode(), cwd=cwd, capture_output=True, timeout=300)
        out = result.stdout.decode("cp437", errors="replace").replace("\r", "\n")
        self.assertEqual(result.returncode, 0,
                         f"{os.path.basename(program)} {' '.join(args)} exited {result.returncode}:\n{out[-1500:]}")
        return out

    def read_settings(self, directory):
        path = os.path.join(directory, SETTINGS_FILE)
        self.assertTrue(os.path.exists(path), f"tonalog left no {SETTINGS_FILE}")
        with open(path, "rb") as f:
            record = f.read()
        self.assertEqual(len(record), 164, f"{SETTINGS_FILE} length")
        return record

    def read_ours(self, path):
        try:
            return read_gray_file(path)
        except (PcxFault, OSError) as fault:
            self.fail(str(fault))

    def assert_read_back_alike(self, path, ours):
        """Each tool decodes our file to our palette applied to our indices."""
        expected = rgb_bytes(ours)
        for reader in READERS:
            with self.subTest(reader=reader):
                try:
                    decoded = TOOLS.read(reader, path)
                except Exception as error:  # a tool that refuses the file is a failure too
                    self.fail(f"{reader} cannot read {os.path.basename(path)}: {error}")
                self.assertEqual(decoded.size, (ours.width, ours.height), f"{reader} reads another size")
                if decoded.tobytes() != expected:
                    got = decoded.tobytes()
                    first = next(i for i in range(len(expected)) if got[i] != expected[i]) // 3
                    self.fail(f"{reader} decodes {os.path.basename(path)} differently from its palette and "
                              f"indices, first at pixel ({first % ours.width}, {first // ours.width})")

    def assert_mean_tracks(self, ours, target_rows, block=8, overall_slack=2.0, block_slack=6.0):
        """The error-diffused grays keep the mean of the target grays, over
        the whole image and over every block of 8 x 8 pixels: the dither
        moves error only to near neighbours."""
        out_rows = [[ours.palette[i][0] for i in row] for row in ours.pixels]
        count = ours.width * ours.height
        got, want = sum(map(sum, out_rows)) / count, sum(map(sum, target_rows)) / count
        self.assertLessEqual(abs(got - want), overall_slack, f"mean gray {got:.2f}, input implies {want:.2f}")
        for top in range(0, ours.height, block):
            for left in range(0, ours.width, block):
                rows = range(top, min(top + block, ours.height))
                cols = slice(left, min(left + block, ours.width))
                n = len(rows) * len(range(ours.width)[cols])
                got = sum(sum(out_rows[y][cols]) for y in rows) / n
                want = sum(sum(target_rows[y][cols]) for y in rows) / n
                self.assertLessEqual(abs(got - want), block_slack,
                                     f"block at ({left}, {top}): mean gray {got:.2f}, input implies {want:.2f}")

    def assert_gray_header(self, ours, source_header, new_width, new_height):
        """The input header with window, version, encoding, bits, VDpi low
        byte, BytesPerLine and PaletteInfo low byte rewritten, all else as
        read."""
        expected = bytearray(source_header)
        struct.pack_into("<HHHH", expected, 4, 0, 0, new_width - 1, new_height - 1)
        expected[1] = 5
        expected[2] = 1
        expected[3] = 8
        expected[14] = 224
        struct.pack_into("<H", expected, 66, new_width)
        expected[68] = 1
        self.assertEqual(ours.header.hex(" "), bytes(expected).hex(" "))


# ------------------------------------------------------------------ suites

class ScanInputs(InteropCase):
    """1-bit scans written by one tool, through tonarix and tonalog."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="interop-scans-")
        cls.inputs = {}
        for width in SCAN_WIDTHS:
            path = os.path.join(cls.dir.name, f"scan{width}.pcx")
            TOOLS.write_scan(OPTIONS.writer, make_scan_image(width, SCAN_HEIGHT, seed=width), path)
            # What the file's own map says, as netpbm reads it: ImageMagick's
            # black-first files come out as negatives, and so must ours.
            cls.inputs[width] = (path, cell_levels(TOOLS.read(reference_reader(OPTIONS.writer), path)))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_direct_pass_writes_cell_levels_and_the_gamma_palette(self):
        ramp = gamma_ramp(1.5, 10)
        for width, (path, levels) in self.inputs.items():
            with self.subTest(width=width):
                out = os.path.join(self.dir.name, f"direct{width}.pcx")
                self.run_program(OPTIONS.tonarix, [path, out], "1.5\n10\n", self.dir.name)
                ours = self.read_ours(out)
                self.assert_gray_header(ours, raw_header(path), width // 6, SCAN_HEIGHT // 6)
                for r, (got, want) in enumerate(zip(ours.pixels, levels)):
                    self.assertEqual(list(got), list(want), f"cell levels of output row {r}")
                self.assertEqual(ours.palette, [(v, v, v) for v in ramp] + [(0, 0, 0)] * 219)
                self.assert_read_back_alike(out, ours)

    def test_switch_0_dithers_the_cell_levels_onto_64_grays(self):
        linear = gamma_ramp(1.0, 0)
        for width, (path, levels) in self.inputs.items():
            with self.subTest(width=width):
                out = os.path.join(self.dir.name, f"auto{width}.pcx")
                self.run_program(OPTIONS.tonarix, [path, out, "0"], "", self.dir.name)
                ours = self.read_ours(out)
                self.assert_gray_header(ours, raw_header(path), width // 6, SCAN_HEIGHT // 6)
                self.assertEqual(ours.palette, gray_palette(mode_grays("N")))
                self.assertLess(max(max(row) for row in ours.pixels), 64)
                self.assert_mean_tracks(ours, [[linear[k] for k in row] for row in levels])
                self.assert_read_back_alike(out, ours)

    def test_tonalog_counts_the_cell_levels(self):
        for width, (path, levels) in self.inputs.items():
            with self.subTest(width=width):
                with tempfile.TemporaryDirectory(dir=self.dir.name) as cwd:
                    self.run_program(OPTIONS.tonalog, [path, "1"], "", cwd)
                    record = self.read_settings(cwd)
                histogram = [0] * 37
                for row in levels:
                    for level in row:
                        histogram[level] += 1
                self.assertEqual(list(struct.unpack_from("<37i", record, 0)), histogram)
                cells_across, cells_down = width // 6, SCAN_HEIGHT // 6
                self.assertEqual(struct.unpack_from("<i", record, 148)[0], (cells_across // 16) * (cells_down // 16))


class PaletteImageInputs(InteropCase):
    """8-bit palette images written by one tool, through the 256-colour pass."""

    # menu answer, contrast; lower case counts as upper case
    MODES = (("N", 0), ("h", 8), ("Q", 0), ("e", 8))

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="interop-palette-")
        cls.inputs = {}
        for width in PALETTE_WIDTHS:
            path = os.path.join(cls.dir.name, f"colour{width}.pcx")
            TOOLS.write_palette_image(OPTIONS.writer, make_palette_image(width, PALETTE_HEIGHT, seed=width), path)
            header = raw_header(path)
            if header[3] != 8 or header[65] != 1:
                raise RuntimeError(f"{OPTIONS.writer} wrote {header[3]} bits x {header[65]} planes, not 256 colours")
            decoded = TOOLS.read(reference_reader(OPTIONS.writer), path)
            tones = [3 * r + 6 * g + b for r, g, b in decoded.getdata()]  # luminance in tenths
            cls.inputs[width] = (path, [tones[y * width:(y + 1) * width] for y in range(PALETTE_HEIGHT)])

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_each_gray_mode_keeps_the_size_and_tracks_the_luminance(self):
        for width, (path, tones) in self.inputs.items():
            for letter, contrast in self.MODES:
                with self.subTest(width=width, mode=letter, contrast=contrast):
                    out = os.path.join(self.dir.name, f"gray{width}{letter}.pcx")
                    self.run_program(OPTIONS.tonarix, [path, out], f"{letter}\n{contrast}\n", self.dir.name)
                    ours = self.read_ours(out)
                    expected = bytearray(raw_header(path))
                    expected[1:3] = bytes([5, 1])  # a palette block follows the coded rows
                    struct.pack_into("<H", expected, 66, max(header_word(expected, 66), width))
                    self.assertEqual(ours.header.hex(" "), bytes(expected).hex(" "),
                                     "the header is copied but for version, encoding and a short BytesPerLine")
                    self.assertEqual(set(b for pad in ours.padding for b in pad) - {0}, set(),
                                     "row bytes past the width are zero")
                    grays = mode_grays(letter.upper())
                    self.assertEqual(ours.palette, gray_palette(grays))
                    self.assertLess(max(max(row) for row in ours.pixels), len(grays))
                    target = [[stretched(t, contrast) / 10 for t in row] for row in tones]
                    self.assert_mean_tracks(ours, target)
                    self.assert_read_back_alike(out, ours)


def make_photo(width, height, seed):
    """An RGB image of smooth colour gradients with noise, many thousands of
    colours: what a camera gives."""
    rng = random.Random(seed)
    im = Image.new("RGB", (width, height))
    im.putdata([(max(0, min(255, (x * 255) // width + rng.randrange(-20, 21))),
                 max(0, min(255, (y * 255) // height + rng.randrange(-20, 21))),
                 max(0, min(255, ((x + y) * 255) // (width + height) + rng.randrange(-20, 21))))
                for y in range(height) for x in range(width)])
    return im


def colour_layout_source(writer, width, height, seed):
    """What the writer is given: a photo, its gray version, or for the 16-
    and 4-colour writers the photo cut down to that many colours."""
    photo = make_photo(width, height, seed)
    if writer == "imagemagick-gray":
        return photo.convert("L")
    if writer.startswith("netpbm"):
        colours = {"netpbm-packed4": 4, "netpbm-planar4": 4, "netpbm-planar8": 8}.get(writer, 16)
        return photo.quantize(colours).convert("RGB")
    return photo


def palette_twin(rgb):
    """The RGB image as a "P" image with its own colours as the palette, or
    None when it has more than 256."""
    colours = rgb.getcolors(256)
    if colours is None:
        return None
    index = {colour: k for k, (_, colour) in enumerate(colours)}
    twin = Image.new("P", rgb.size)
    twin.putpalette([c for _, colour in colours for c in colour] + [0] * (3 * (256 - len(colours))))
    twin.putdata([index[c] for c in rgb.getdata()])
    return twin


class ColourLayoutInputs(InteropCase):
    """True-colour, 16-colour and 4-colour images written by one tool,
    through the 256-colour pass: the same gray indices as the same image
    saved with a 256-colour palette, in a fresh 256-colour gray header."""

    MODES = (("N", 0), ("H", 8), ("Q", 32), ("E", 8))
    # Odd widths and one of several blocks of the fast ditherer.
    SIZES = ((321, 40), (150, 31))

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="interop-layouts-")
        cls.inputs = []
        planes, bits = WRITERS_OF_COLOUR_LAYOUTS[OPTIONS.writer]
        for width, height in cls.SIZES:
            path = os.path.join(cls.dir.name, f"layout{width}.pcx")
            TOOLS.write_colour_layout(OPTIONS.writer, colour_layout_source(OPTIONS.writer, width, height, width),
                                      path)
            header = raw_header(path)
            if (header[65], header[3]) != (planes, bits):
                raise RuntimeError(f"{OPTIONS.writer} wrote {header[65]} planes x {header[3]} bits, "
                                   f"not {planes} x {bits}")
            decoded = TOOLS.read(reference_reader(OPTIONS.writer), path)
            cls.inputs.append((path, decoded))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def assert_colour_gray_header(self, ours, source_header):
        """Manufacturer, Version 5, Encoding 1, 8 bits, the window and the
        resolution as read, one plane, BytesPerLine the width rounded up to
        even, PaletteInfo 1, every other byte zero."""
        expected = bytearray(128)
        expected[0:4] = bytes([10, 5, 1, 8])
        expected[4:16] = source_header[4:16]
        expected[65] = 1
        width = header_word(source_header, 8) - header_word(source_header, 4) + 1
        struct.pack_into("<HH", expected, 66, width + width % 2, 1)
        self.assertEqual(ours.header.hex(" "), bytes(expected).hex(" "))

    def test_each_gray_mode_gives_the_indices_of_the_palette_twin(self):
        for path, decoded in self.inputs:
            width, height = decoded.size
            twin = palette_twin(decoded)
            twin_path = None
            if twin is not None:
                twin_path = os.path.join(self.dir.name, f"twin{width}.pcx")
                twin.save(twin_path, format="PCX")
            for letter, contrast in self.MODES:
                with self.subTest(width=width, mode=letter, contrast=contrast):
                    out = os.path.join(self.dir.name, f"gray{width}{letter}.pcx")
                    self.run_program(OPTIONS.tonarix, [path, out], f"{letter}\n{contrast}\n", self.dir.name)
                    ours = self.read_ours(out)
                    self.assertEqual((ours.width, ours.height), (width, height))
                    self.assert_colour_gray_header(ours, raw_header(path))
                    self.assertEqual(set(b for pad in ours.padding for b in pad) - {0}, set(),
                                     "row bytes past the width are zero")
                    self.assertEqual(ours.palette, gray_palette(mode_grays(letter)))
                    if twin_path:
                        twin_out = os.path.join(self.dir.name, f"twin{width}{letter}.pcx")
                        self.run_program(OPTIONS.tonarix, [twin_path, twin_out], f"{letter}\n{contrast}\n",
                                         self.dir.name)
                        self.assertEqual([bytes(r) for r in ours.pixels],
                                         [bytes(r) for r in self.read_ours(twin_out).pixels],
                                         "indices differ from the palette twin's")
                    else:
                        # More colours than a palette holds: the grays keep
                        # the luminance, stretched.
                        tones = [3 * r + 6 * g + b for r, g, b in decoded.getdata()]
                        target = [[stretched(t, contrast) / 10 for t in tones[y * width:(y + 1) * width]]
                                  for y in range(height)]
                        self.assert_mean_tracks(ours, target)
                    self.assert_read_back_alike(out, ours)

    def test_the_photos_and_the_twins_are_what_the_writer_meant(self):
        """Guards the test itself: the 16- and 4-colour files and every
        Ghostscript page have a palette twin; the photo has none."""
        for path, decoded in self.inputs:
            with self.subTest(path=os.path.basename(path)):
                fits = palette_twin(decoded) is not None
                self.assertEqual(fits, OPTIONS.writer not in ("imagemagick-photo", "pillow", "graphicsmagick-stored",
                                                              "ffmpeg"))


class SampleScan(InteropCase):
    """The bundled sample scan, as netpbm decodes it."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="interop-sample-")
        cls.levels = cell_levels(TOOLS.read("netpbm", OPTIONS.sample))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_direct_pass_gives_the_cell_levels_netpbm_implies(self):
        out = os.path.join(self.dir.name, "sample-gray.pcx")
        self.run_program(OPTIONS.tonarix, [OPTIONS.sample, out], "1.5\n0\n", self.dir.name)
        ours = self.read_ours(out)
        self.assertEqual((ours.width, ours.height), (len(self.levels[0]), len(self.levels)))
        for r, (got, want) in enumerate(zip(ours.pixels, self.levels)):
            self.assertEqual(list(got), list(want), f"cell levels of output row {r}")
        self.assert_read_back_alike(out, ours)

    def test_tonalog_counts_the_cell_levels_netpbm_implies(self):
        self.run_program(OPTIONS.tonalog, [OPTIONS.sample, "1"], "", self.dir.name)
        counts = struct.unpack_from("<37i", self.read_settings(self.dir.name), 0)
        histogram = [0] * 37
        for row in self.levels:
            for level in row:
                histogram[level] += 1
        self.assertEqual(list(counts), histogram)


class StoredAndCoded(InteropCase):
    """One image of each kind GraphicsMagick writes, with its rows stored as
    they are and run-length coded: the outputs' pixels are equal, and so
    are the counts of the scan."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="interop-stored-")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def both_forms(self, name, image, writer_call):
        paths = []
        for writer, encoding in (("graphicsmagick-stored", 0), ("graphicsmagick-coded", 1)):
            path = os.path.join(self.dir.name, f"{name}-{writer}.pcx")
            writer_call(writer, image, path)
            self.assertEqual(raw_header(path)[2], encoding, f"{writer} wrote Encoding {raw_header(path)[2]}")
            paths.append(path)
        return paths

    def assert_same_outputs(self, paths, args, answers):
        outputs = []
        for path in paths:
            out = os.path.splitext(path)[0] + "-out.pcx"
            self.run_program(OPTIONS.tonarix, [path, out] + args, answers, self.dir.name)
            ours = self.read_ours(out)
            self.assert_read_back_alike(out, ours)
            outputs.append((ours.pixels, ours.palette))
        self.assertEqual(outputs[0], outputs[1], "the stored and the coded rows give other pixels")

    def test_each_kind_gives_the_same_pixels_stored_or_coded(self):
        scan = self.both_forms("scan", make_scan_image(1001, 60, seed=5), TOOLS.write_scan)
        palette = self.both_forms("palette", make_palette_image(319, 30, seed=6), TOOLS.write_palette_image)
        photo = self.both_forms("photo", make_photo(151, 20, seed=7),
                                lambda writer, image, path: TOOLS.write_colour_layout(writer, image, path))
        for name, paths, args, answers in (("scan, direct", scan, [], "1.5\n0\n"), ("scan, switch 0", scan, ["0"], ""),
                                           ("palette", palette, [], "E\n8\n"), ("photo", photo, [], "N\n8\n")):
            with self.subTest(name):
                self.assert_same_outputs(paths, args, answers)
        with self.subTest("tonalog"):
            histograms = []
            for path in scan:
                with tempfile.TemporaryDirectory(dir=self.dir.name) as cwd:
                    self.run_program(OPTIONS.tonalog, [path, "1"], "", cwd)
                    histograms.append(self.read_settings(cwd)[:148])
            self.assertEqual(histograms[0], histograms[1])


def dcx_of(pages, path):
    """A DCX of the PCX files, made here as the format lays it out: the
    number 987654321, 1024 offsets (zeros after the last page), the pages."""
    offsets, data, at = [], b"", 4100
    for page in pages:
        with open(page, "rb") as f:
            body = f.read()
        offsets.append(at)
        data += body
        at += len(body)
    with open(path, "wb") as f:
        f.write(struct.pack("<I", 987654321) + struct.pack("<1024I", *(offsets + [0] * (1024 - len(offsets)))) + data)


def dcx_page_offsets(path):
    with open(path, "rb") as f:
        table = f.read(4100)
    offsets = struct.unpack_from("<1024I", table, 4)
    return [o for o in offsets[:offsets.index(0) if 0 in offsets else 1024]]


class FaxInputs(InteropCase):
    """Multi-page faxes: netpbm's 1-bit pages made into a DCX here, and
    ImageMagick's own DCX of true-colour pages. Every DCX tonarix writes is
    read page by page by ImageMagick and Pillow, each page as the same page
    converted alone; tonalog on a fax stores what the series of its pages
    does."""

    SCAN_PAGES = (1000, 1712, 2551)
    PHOTO_SIZES = ((321, 40), (150, 31))

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="interop-fax-")
        cls.scans = []
        for width in cls.SCAN_PAGES:
            path = os.path.join(cls.dir.name, f"page{width}.pcx")
            TOOLS.write_scan("netpbm", make_scan_image(width, SCAN_HEIGHT, seed=width), path)
            cls.scans.append(path)
        cls.scan_fax = os.path.join(cls.dir.name, "scans.dcx")
        dcx_of(cls.scans, cls.scan_fax)
        photos = []
        for width, height in cls.PHOTO_SIZES:
            photo = os.path.join(cls.dir.name, f"photo{width}.png")
            make_photo(width, height, width).save(photo)
            photos.append(photo)
        cls.photo_fax = os.path.join(cls.dir.name, "photos.dcx")
        TOOLS._run([TOOLS.magick, *photos, "DCX:" + cls.photo_fax])
        # ImageMagick's pages, each alone, to convert one by one.
        cls.photos = []
        offsets = dcx_page_offsets(cls.photo_fax)
        with open(cls.photo_fax, "rb") as f:
            data = f.read()
        for k, start in enumerate(offsets):
            end = offsets[k + 1] if k + 1 < len(offsets) else len(data)
            page = os.path.join(cls.dir.name, f"photo-page{k}.pcx")
            with open(page, "wb") as f:
                f.write(data[start:end])
            cls.photos.append(page)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def read_pages(self, reader, path, count):
        """The pages of a DCX as the reader decodes them, as RGB images."""
        if reader == "pillow":
            # Pillow finds the pages by its own reading of the table, but
            # its PCX reader then takes an 8-bit page's rows from byte 128
            # of the file and its palette from the file's end, which holds
            # only for a lone PCX file: each page is handed to it alone.
            with Image.open(path) as im:
                self.assertEqual(im.format, "DCX")
                self.assertEqual(im.n_frames, count, "Pillow counts another number of pages")
                offsets = list(im._offset)
            with open(path, "rb") as f:
                data = f.read()
            ends = offsets[1:] + [len(data)]
            pages = []
            for start, end in zip(offsets, ends):
                with Image.open(io.BytesIO(data[start:end])) as page:
                    pages.append(page.convert("RGB"))
            return pages
        pages = []
        for k in range(count):
            data = TOOLS._run([TOOLS.magick, f"DCX:{path}[{k}]", "-depth", "8", "PPM:-"])
            pages.append(Image.open(io.BytesIO(data)).convert("RGB"))
        return pages

    def assert_fax_of_pages(self, fax, pages, args, answers):
        with tempfile.TemporaryDirectory(dir=self.dir.name) as cwd:
            settings = os.path.join(self.dir.name, SETTINGS_FILE)
            if os.path.exists(settings):
                shutil.copy(settings, cwd)
            out = os.path.join(cwd, "fax-out.dcx")
            self.run_program(OPTIONS.tonarix, [fax, out] + args, answers, cwd)
            alone = []
            for k, page in enumerate(pages):
                single = os.path.join(cwd, f"alone{k}.pcx")
                self.run_program(OPTIONS.tonarix, [page, single] + args, answers, cwd)
                alone.append(single)
            self.assertEqual(len(dcx_page_offsets(out)), len(pages))
            for reader in ("imagemagick", "pillow"):
                with self.subTest(reader=reader):
                    decoded = self.read_pages(reader, out, len(pages))
                    for k, single in enumerate(alone):
                        want = TOOLS.read(reader, single)
                        self.assertEqual(decoded[k].size, want.size, f"page {k} size")
                        self.assertTrue(decoded[k].tobytes() == want.tobytes(), f"page {k} pixels")

    def test_every_scan_pass_on_the_scan_fax(self):
        with tempfile.TemporaryDirectory(dir=self.dir.name) as cwd:
            self.run_program(OPTIONS.tonalog, [self.scans[0], "1"], "", cwd)
            os.replace(os.path.join(cwd, SETTINGS_FILE), os.path.join(self.dir.name, SETTINGS_FILE))
        for args, answers in (([], "1.5\n10\n"), (["0"], ""), (["1"], "")):
            with self.subTest(args=args):
                self.assert_fax_of_pages(self.scan_fax, self.scans, args, answers)

    def test_every_layout_on_imagemagicks_fax(self):
        for page in self.photos:
            header = raw_header(page)
            self.assertEqual((header[65], header[3]), (3, 8), "ImageMagick's pages are true colour")
        for letter, contrast in ColourLayoutInputs.MODES:
            with self.subTest(mode=letter):
                self.assert_fax_of_pages(self.photo_fax, self.photos, [], f"{letter}\n{contrast}\n")

    def test_tonalog_on_the_fax_stores_the_series(self):
        with tempfile.TemporaryDirectory(dir=self.dir.name) as series:
            for k, page in enumerate(self.scans):
                self.run_program(OPTIONS.tonalog, [page, "1" if k == 0 else "2"], "", series)
            want = self.read_settings(series)
        with tempfile.TemporaryDirectory(dir=self.dir.name) as cwd:
            self.run_program(OPTIONS.tonalog, [self.scan_fax, "1"], "", cwd)
            self.assertEqual(self.read_settings(cwd), want)


SUITES = {"scans": ScanInputs, "palette-images": PaletteImageInputs, "sample-scan": SampleScan,
          "colour-layouts": ColourLayoutInputs, "stored-and-coded": StoredAndCoded, "fax": FaxInputs}


def main():
    global OPTIONS, TOOLS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tonarix", required=True)
    parser.add_argument("--tonalog", required=True)
    parser.add_argument("--suite", required=True, choices=sorted(SUITES))
    parser.add_argument("--writer", help="the tool that writes the inputs (scans, palette-images)")
    parser.add_argument("--sample", help="the sample scan (sample-scan)")
    parser.add_argument("-v", "--verbose", action="store_true")
    OPTIONS = parser.parse_args()

    TOOLS = PeerTools()
    missing = TOOLS.missing()
    if OPTIONS.suite == "colour-layouts" and TOOLS.missing_writer(OPTIONS.writer):
        missing.append(TOOLS.missing_writer(OPTIONS.writer))
    if missing:
        print("interop tests skipped, not installed: " + ", ".join(missing))
        return SKIPPED
    for program in (OPTIONS.tonarix, OPTIONS.tonalog):
        if not os.access(program, os.X_OK):
            print(f"{program} is not built")
            return 1

    suite = unittest.defaultTestLoader.loadTestsFromTestCase(SUITES[OPTIONS.suite])
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2 if OPTIONS.verbose else 1).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
