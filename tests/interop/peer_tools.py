"""ImageMagick, GraphicsMagick, netpbm, Pillow and FFmpeg as writers and
readers of PCX files.

Every writer takes a Pillow image (mode "1" for a scan, white = 1; mode "P"
for a palette image) and leaves a PCX file made by that tool alone. Every
reader returns what the tool decodes from a PCX file as a Pillow RGB image.
"""

import io
import os
import shutil
import subprocess

from PIL import Image

# GraphicsMagick writes rows stored as they are (Encoding 0) with
# "-compress None" and run-length coded with "-compress RLE".
WRITERS_OF_SCANS = ("netpbm", "pillow", "imagemagick-white-first", "imagemagick-black-first",
                    "graphicsmagick-stored", "graphicsmagick-coded", "ffmpeg")
WRITERS_OF_PALETTE_IMAGES = ("netpbm", "pillow", "imagemagick", "graphicsmagick-stored", "graphicsmagick-coded",
                             "ffmpeg")
# Writers of colour images in the layouts besides 256 colours, and the
# (planes, bits per pixel) each writes.
WRITERS_OF_COLOUR_LAYOUTS = {
    "imagemagick-photo": (3, 8),
    "imagemagick-gray": (3, 8),
    "pillow": (3, 8),
    "ghostscript-pcx24b": (3, 8),
    "ghostscript-pcx16": (4, 1),
    "ghostscript-pcxcmyk": (1, 4),
    "netpbm-planar": (4, 1),
    "netpbm-packed16": (1, 4),
    "netpbm-packed4": (1, 2),
    "netpbm-planar8": (3, 1),
    "netpbm-planar4": (2, 1),
    "graphicsmagick-stored": (3, 8),
    "ffmpeg": (3, 8),
}
READERS = ("netpbm", "pillow", "imagemagick", "graphicsmagick", "ffmpeg")
# Encoding 0 is read by neither netpbm nor Pillow.
GM_COMPRESSION = {"graphicsmagick-stored": "None", "graphicsmagick-coded": "RLE"}
# FFmpeg's PCX encoder's pixel format for each kind of input.
FFMPEG_FORMATS = {"scan": "monob", "palette": "pal8", "colour": "rgb24"}


def reference_reader(writer):
    """The reader whose decoding of a writer's files is the expected
    picture: netpbm, which reads Encoding 0 no more than Pillow does, so
    GraphicsMagick for its own files."""
    return "graphicsmagick" if writer.startswith("graphicsmagick") else "netpbm"


def _is_imagemagick(program):
    try:
        out = subprocess.run([program, "-version"], capture_output=True, timeout=30).stdout
    except OSError:
        return False
    return b"ImageMagick" in out


def find_imagemagick():
    """The real ImageMagick converter, or None.

    Absolute Debian paths come first, so that a same-named program earlier on
    PATH that is not ImageMagick is never taken for it."""
    candidates = ["/usr/bin/magick", "/usr/bin/convert-im6.q16", "/usr/bin/convert"]
    for name in ("magick", "convert"):
        found = shutil.which(name)
        if found:
            candidates.append(found)
    for program in candidates:
        if os.access(program, os.X_OK) and _is_imagemagick(program):
            return program
    return None


def find_ghostscript():
    for candidate in ("/usr/bin/gs", shutil.which("gs")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def find_program(name):
    for candidate in ("/usr/bin/" + name, shutil.which(name)):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def find_netpbm(name):
    for candidate in ("/usr/bin/" + name, shutil.which(name)):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


class PeerTools:
    def __init__(self):
        self.magick = find_imagemagick()
        self.pcxtoppm = find_netpbm("pcxtoppm")
        self.ppmtopcx = find_netpbm("ppmtopcx")
        self.gs = find_ghostscript()
        self.gm = find_program("gm")
        self.ffmpeg = find_program("ffmpeg")

    def missing(self):
        """Names of the tools that are not installed."""
        gone = []
        if not self.magick:
            gone.append("ImageMagick (convert)")
        if not self.pcxtoppm or not self.ppmtopcx:
            gone.append("netpbm (pcxtoppm, ppmtopcx)")
        if not self.gm:
            gone.append("GraphicsMagick (gm)")
        if not self.ffmpeg:
            gone.append("FFmpeg (ffmpeg)")
        return gone

    def missing_writer(self, writer):
        """The name of the tool a colour-layout writer needs, if missing."""
        if writer.startswith("ghostscript") and not self.gs:
            return "Ghostscript (gs)"
        return None

    def _run(self, args, stdout_path=None):
        result = subprocess.run(args, capture_output=True, timeout=120)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed: {result.stderr.decode(errors='replace')}")
        if stdout_path:
            with open(stdout_path, "wb") as f:
                f.write(result.stdout)
        return result.stdout

    def write_other(self, writer, kind, image, path):
        """Writes the image with GraphicsMagick or FFmpeg from a PNG of it;
        False for any other writer."""
        if writer in GM_COMPRESSION:
            source = os.path.splitext(path)[0] + ".png"
            image.save(source)
            self._run([self.gm, "convert", source, "-compress", GM_COMPRESSION[writer], "PCX:" + path])
            return True
        if writer == "ffmpeg":
            source = os.path.splitext(path)[0] + ".png"
            image.save(source)
            self._run([self.ffmpeg, "-v", "error", "-y", "-i", source, "-pix_fmt", FFMPEG_FORMATS[kind], path])
            return True
        return False

    def write_scan(self, writer, image, path):
        """Writes the mode "1" image as a 1-bit PCX with the named writer.

        ImageMagick writes a 1-bit PCX only from a two-colour palette source;
        its set bits always stand for black and its colour map keeps the order
        of that palette, so the black-first variant contradicts itself."""
        base = os.path.splitext(path)[0]
        if self.write_other(writer, "scan", image, path):
            pass
        elif writer == "pillow":
            image.save(path, format="PCX")
        elif writer == "netpbm":
            image.save(base + ".pbm")
            self._run([self.ppmtopcx, base + ".pbm"], stdout_path=path)
        elif writer.startswith("imagemagick"):
            white_first = writer.endswith("white-first")
            source = Image.new("P", image.size)
            source.putpalette(([255, 255, 255, 0, 0, 0] if white_first else [0, 0, 0, 255, 255, 255]) + [0] * 762)
            white, black = (0, 1) if white_first else (1, 0)
            source.putdata([white if v else black for v in image.getdata()])
            source.save(base + ".png")
            self._run([self.magick, base + ".png", "PCX:" + path])
        else:
            raise ValueError(writer)

    def write_palette_image(self, writer, image, path):
        """Writes the mode "P" image as an 8-bit PCX with a palette block."""
        base = os.path.splitext(path)[0]
        if self.write_other(writer, "palette", image, path):
            pass
        elif writer == "pillow":
            image.save(path, format="PCX")
        elif writer == "netpbm":
            image.convert("RGB").save(base + ".ppm")
            self._run([self.ppmtopcx, "-8bit", base + ".ppm"], stdout_path=path)
        elif writer == "imagemagick":
            image.save(base + ".png")
            self._run([self.magick, base + ".png", "PCX:" + path])
        else:
            raise ValueError(writer)

    def write_colour_layout(self, writer, image, path):
        """Writes the image (an RGB image, or for "-gray" writers its gray
        version, for the 16- and 4-colour writers one of as few colours)
        as a PCX of the writer's own layout; returns what was written as
        the writer meant it, an RGB image, when the writer draws its own
        picture (Ghostscript), else None."""
        base = os.path.splitext(path)[0]
        if self.write_other(writer, "colour", image.convert("RGB"), path):
            pass
        elif writer in ("imagemagick-photo", "imagemagick-gray"):
            # ImageMagick's default for a photo or a grayscale image alike.
            image.save(base + ".png")
            self._run([self.magick, base + ".png", "PCX:" + path])
        elif writer == "pillow":
            image.convert("RGB").save(path, format="PCX")
        elif writer.startswith("netpbm"):
            image.convert("RGB").save(base + ".ppm")
            packed = ["-packed"] if "packed" in writer else []
            self._run([self.ppmtopcx, *packed, base + ".ppm"], stdout_path=path)
        elif writer.startswith("ghostscript"):
            device = writer.split("-", 1)[1]
            width, height = image.size
            # Coloured bars and discs over a white page, no text: colours
            # that every device renders, some it must dither.
            program = " ".join(
                f"{r / 4:.2f} {g / 4:.2f} {b / 4:.2f} setrgbcolor {x} 0 {width // 9} {height} rectfill"
                for x, (r, g, b) in zip(range(0, width, width // 9 + 1),
                                        [(4, 0, 0), (0, 4, 0), (0, 0, 4), (4, 4, 0), (0, 4, 4),
                                         (4, 0, 4), (1, 2, 3), (3, 1, 0), (2, 2, 2)]))
            program += f" 0 0 0 setrgbcolor newpath {width // 2} {height // 2} {height // 3} 0 360 arc fill"
            self._run([self.gs, "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", f"-sDEVICE={device}",
                       f"-g{width}x{height}", "-r72", f"-sOutputFile={path}", "-c", program + " showpage"])
        else:
            raise ValueError(writer)

    def read(self, reader, path):
        """What the named tool decodes from the PCX file, as an RGB image."""
        if reader == "pillow":
            with Image.open(path) as im:
                return im.convert("RGB")
        if reader == "netpbm":
            data = self._run([self.pcxtoppm, path])
        elif reader == "imagemagick":
            data = self._run([self.magick, "PCX:" + path, "-depth", "8", "PPM:-"])
        elif reader == "graphicsmagick":
            data = self._run([self.gm, "convert", "PCX:" + path, "-depth", "8", "PPM:-"])
        elif reader == "ffmpeg":
            data = self._run([self.ffmpeg, "-v", "error", "-i", path, "-f", "image2pipe", "-vcodec", "ppm", "-"])
        else:
            raise ValueError(reader)
        return Image.open(io.BytesIO(data)).convert("RGB")
