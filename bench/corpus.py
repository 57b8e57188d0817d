"""The making half of bench/corpus.sh: every file of the corpus, made with
the tools people use (ImageMagick, sox, ffmpeg, gzip, zip, 7z, gcc, ...) or,
for formats that are zip or text underneath, written here as those tools
write them. Fixed inputs, fixed seeds and one fixed time (TIME) keep the
bytes the same from run to run.

Each original goes to orig/FAMILY/NAME; then each gets three copies: cut/
(its first 10 bytes), nosuffix/ (the name without its suffix) and misnamed/
(the name with the suffix of another kind, from MISLEADING).

VARIANT (the second argument, default 1) chooses the inputs: variant 2 is
the same kinds made from other samples (other sizes, colours, tones, texts,
programs, and another misleading suffix for each copy), so that a figure
measured on one corpus can be checked on a second one that nothing was
tuned on.
"""

import gzip as gzip_module
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

TIME = 1700000000                      # 2023-11-14 22:13:20 UTC
ZIP_TIME = (2023, 11, 14, 22, 13, 20)
ENV = dict(os.environ, SOURCE_DATE_EPOCH=str(TIME), TZ="UTC", LC_ALL="C")

# A misleading suffix for each copy: the next one in this list that is not
# the file's own.
MISLEADING = [".txt", ".jpg", ".c", ".zip", ".json", ".png", ".py", ".mp3", ".pdf", ".html"]

missing = set()
VARIANT = 1


def pick(*choices):
    """The input of the variant being made (the first for variant 1)."""
    return choices[(VARIANT - 1) % len(choices)]


def have(tool):
    if shutil.which(tool):
        return True
    if tool not in missing:
        missing.add(tool)
        print(f"bench/corpus.py: {tool} is not installed: its kinds are left out", file=sys.stderr)
    return False


def run(*args, cwd=None, stdin=None):
    """Runs a tool; one that fails (a codec or delegate this build lacks) leaves its file out."""
    done = subprocess.run(list(args), cwd=cwd, env=ENV, input=stdin,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        print(f"bench/corpus.py: {' '.join(args[:3])} ... failed: left out: "
              f"{done.stderr.decode(errors='replace').strip()[:200]}", file=sys.stderr)
        for a in args:
            if isinstance(a, str) and a.startswith(os.path.join(os.sep, "")) and "/orig/" in a and os.path.exists(a):
                os.remove(a)


def fix_time(path):
    os.utime(path, (TIME, TIME))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    fix_time(path)


class Corpus:
    def __init__(self, out):
        self.out = out
        self.orig = os.path.join(out, "orig")
        self.work = os.path.join(out, "work")
        os.makedirs(self.work, exist_ok=True)

    def path(self, family, name):
        p = os.path.join(self.orig, family, name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        return p

    def src(self, name, data):
        """An input file in the work folder, with the fixed time."""
        p = os.path.join(self.work, name)
        write(p, data)
        return p


def text_lines():
    return pick(b"".join(b"line %d of the sample text with some words in it\n" % i for i in range(40)),
                b"".join(b"entry %d: the quick brown fox jumps over the lazy dog\n" % i for i in range(57)))


def prose():
    # Prose with a comma in each line, which file(1) takes for CSV (see
    # bench/words_exceptions.tsv); the other texts hold no commas.
    return pick(b"".join(b"This is line %d, and it goes on a little.\n" % i for i in range(20)),
                b"".join(b"Here is sentence %d, which says rather less.\n" % i for i in range(31)))


def images(c):
    if not have("convert"):
        return
    im = lambda *a: run("convert", *a)
    nodate = ["-define", "png:exclude-chunks=date,time"]
    grad = ["-size", pick("72x27", "90x31"), pick("gradient:red-blue", "gradient:green-yellow")]
    png = lambda n: c.path("png", n)
    im(*grad, *nodate, "PNG24:" + png("rgb.png"))
    im(*grad, "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", *nodate, "PNG32:" + png("rgba.png"))
    im(*grad, "-colorspace", "Gray", *nodate, "PNG8:" + png("gray.png"))
    im(*grad, "-colorspace", "Gray", *nodate, "-define", "png:color-type=0", "-depth", "16", png("gray16.png"))
    im(*grad, "-colorspace", "Gray", "-alpha", "set", *nodate, "-define", "png:color-type=4", png("gray-alpha.png"))
    im(*grad, "-colors", "16", *nodate, "PNG8:" + png("palette.png"))
    im(*grad, "-depth", "16", *nodate, "PNG48:" + png("rgb16.png"))
    im(*grad, "-interlace", "PNG", *nodate, "PNG24:" + png("interlaced.png"))
    im("-size", pick("640x480", "320x240"), "pattern:checkerboard", *nodate, "PNG24:" + png("checker-640x480.png"))
    im("-size", "16x16", "xc:black", *nodate, "-monochrome", png("mono.png"))
    gif = lambda n: c.path("gif", n)
    im(*grad, gif("gradient.gif"))
    im(*grad, "-interlace", "GIF", gif("interlaced.gif"))
    im("-size", "16x16", "xc:white", "-size", "16x16", "xc:black", "-delay", "10", "-loop", "0", gif("animated.gif"))
    im("-size", pick("300x200", "120x90"), pick("pattern:checkerboard", "pattern:hexagons"), "GIF87:" + gif("checker87a.gif"))
    jpg = lambda n: c.path("jpeg", n)
    im(*grad, "-quality", "85", jpg("baseline.jpg"))
    im(*grad, "-interlace", "JPEG", jpg("progressive.jpg"))
    im(*grad, "-colorspace", "Gray", jpg("gray.jpg"))
    im("-size", pick("640x480", "320x240"), "pattern:checkerboard", "-density", "300", "-units", "PixelsPerInch", jpg("dpi300.jpeg"))
    im(*grad, "-colorspace", "CMYK", jpg("cmyk.jpg"))
    other = lambda n: c.path("image", n)
    im(*grad, "BMP3:" + other("v3.bmp"))
    im(*grad, other("v5.bmp"))
    im(*grad, "-compress", "None", other("plain.tiff"))
    im(*grad, "-compress", "LZW", other("lzw.tif"))
    im(*grad, "-endian", "MSB", "-compress", "None", other("big-endian.tif"))
    im(*grad, other("image.webp"))
    im("-size", "32x32", "xc:orange", other("icon.ico"))
    im(*grad, "-compress", "None", other("ascii.ppm"))
    im(*grad, other("raw.ppm"))
    im(*grad, "-colorspace", "Gray", other("raw.pgm"))
    im("-size", "16x16", "pattern:checkerboard", other("raw.pbm"))
    im("-size", "16x16", "pattern:checkerboard", other("image.xpm"))
    im("-size", "16x16", "pattern:checkerboard", other("image.xbm"))
    im(*grad, other("image.tga"))
    im(*grad, other("image.pcx"))
    im(*grad, other("image.sgi"))
    im(*grad, other("image.psd"))
    im(*grad, other("image.jp2"))
    im(*grad, other("image.dds"))
    write(other("drawing.svg"), b'<?xml version="1.0" encoding="UTF-8"?>\n'
          b'<svg xmlns="http://www.w3.org/2000/svg" width="72" height="27">\n'
          b'  <rect width="72" height="27" fill="red"/>\n</svg>\n')
    write(other("bare.svg"), b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle r="4"/></svg>\n')


def audio_video(c):
    if have("sox"):
        tone = ["-R", "-D", "-n"]
        snd = lambda n: c.path("audio", n)
        synth = ["synth", pick("0.5", "0.7"), pick("sine", "square"), pick("440", "660")]
        run("sox", "-r", "8000", "-b", "8", "-c", "1", *tone, "-e", "unsigned-integer", snd("u8-mono.wav"), *synth)
        run("sox", "-r", "44100", "-b", "16", "-c", "2", *tone, snd("s16-stereo.wav"), *synth)
        run("sox", "-r", "22050", "-b", "16", "-c", "1", *tone, snd("tone.aiff"), *synth)
        run("sox", "-r", "8000", "-c", "1", *tone, "-e", "u-law", snd("tone.au"), *synth)
        run("sox", "-r", "8000", "-b", "8", "-c", "1", *tone, snd("tone.voc"), *synth)
        run("sox", "-r", "16000", "-b", "16", "-c", "1", *tone, snd("tone.flac"), *synth)
    if not have("ffmpeg"):
        return
    ff = ["ffmpeg", "-nostdin", "-y", "-loglevel", "error"]
    sine = ["-f", "lavfi", "-i", pick("sine=frequency=440:sample_rate=44100:duration=1", "sine=frequency=330:sample_rate=48000:duration=2")]
    video = ["-f", "lavfi", "-i", pick("testsrc=size=64x48:rate=10:duration=1", "testsrc2=size=96x64:rate=15:duration=1")]
    # Output options: no metadata, no encoder version, no random identifiers.
    meta = ["-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact", "-flags:v", "+bitexact",
            "-threads", "1", "-serial_offset", "1"]
    snd = lambda n: c.path("audio", n)
    run(*ff, *sine, *meta, "-c:a", "libmp3lame", "-b:a", "64k", snd("tone.mp3"))
    run(*ff, *sine, *meta, "-c:a", "libvorbis", snd("tone.ogg"))
    run(*ff, *sine, *meta, "-c:a", "libopus", snd("tone.opus"))
    run(*ff, *sine, *meta, "-c:a", "aac", snd("tone.m4a"))
    run(*ff, *sine, *meta, "-c:a", "aac", "-f", "adts", snd("tone.aac"))
    run(*ff, *sine, *meta, "-c:a", "pcm_s24le", snd("s24.wav"))
    run(*ff, *sine, *meta, "-c:a", "wmav2", snd("tone.wma"))
    vid = lambda n: c.path("video", n)
    run(*ff, *video, *meta, "-c:v", "mpeg4", vid("clip.mp4"))
    run(*ff, *video, *meta, "-c:v", "mpeg4", vid("clip.mov"))
    run(*ff, *video, *meta, "-c:v", "mpeg4", vid("clip.mkv"))
    run(*ff, *video, *meta, "-c:v", "libvpx", vid("clip.webm"))
    run(*ff, *video, *meta, "-c:v", "mpeg4", vid("clip.avi"))
    run(*ff, *video, *meta, "-c:v", "flv", vid("clip.flv"))
    run(*ff, *video, *meta, "-r", "25", "-c:v", "mpeg2video", "-f", "mpegts", vid("clip.ts"))
    run(*ff, *video, *meta, "-r", "25", "-c:v", "mpeg1video", "-f", "mpeg", vid("clip.mpg"))
    run(*ff, *video, *meta, "-c:v", "wmv2", vid("clip.wmv"))
    run(*ff, *video, *meta, "-c:v", "h263", "-s", "176x144", vid("clip.3gp"))
    run(*ff, *video, *meta, "-c:v", "libtheora", vid("clip.ogv"))


def text_files(c):
    t = lambda n: c.path("text", n)
    write(t("ascii.txt"), text_lines())
    write(t("crlf.txt"), text_lines().replace(b"\n", b"\r\n"))
    write(t("cr.txt"), text_lines().replace(b"\n", b"\r"))
    write(t("mixed.txt"), b"first line\r\nsecond line\nthird line\r\n")
    write(t("no-newline.txt"), b"one line without an end")
    write(t("long-lines.txt"), b"x" * 500 + b"\n" + text_lines())
    write(t("prose.txt"), prose())
    words = "Grüße aus Köln und naïve café in 東京\n".encode() * 10
    write(t("utf8.txt"), words)
    write(t("utf8-bom.txt"), b"\xef\xbb\xbf" + words)
    write(t("utf8-crlf.txt"), words.replace(b"\n", b"\r\n"))
    u = "Grüße aus Köln und naïve café\n" * 10
    write(t("utf16le.txt"), b"\xff\xfe" + u.encode("utf-16-le"))
    write(t("utf16be.txt"), b"\xfe\xff" + u.encode("utf-16-be"))
    write(t("latin1.txt"), u.encode("latin-1"))
    write(t("cp1252.txt"), "“quoted” – dash € sign\n".encode("cp1252") * 5)
    write(t("escapes.txt"), b"\x1b[1mbold\x1b[0m text\n" * 5)
    write(t("overstrike.txt"), b"b\bbo\bol\bld\bd text\n" * 5)
    write(t("notes.md"), pick(b"# Title\n\nSome *text* in Markdown.\n\n- one\n- two\n",
                              b"Notes\n=====\n\nA [link](https://example.org) and `code`.\n\n1. first\n2. second\n"))
    write(t("table.csv"), pick(b"name,size,colour\napple,3,red\npear,4,green\n",
                               b"id,city,population,country\n1,Lyon,522000,FR\n2,Porto,232000,PT\n3,Graz,291000,AT\n"))
    write(t("data.json"), pick(b'{\n  "name": "corpus",\n  "values": [1, 2, 3]\n}\n',
                               b'{"version": 2, "enabled": true, "owner": null, "ratio": 0.25}\n'))
    write(t("list.json"), pick(b'[{"a": 1}, {"b": 2}]\n', b'[\n  "north",\n  "south"\n]\n'))
    write(t("config.yaml"), pick(b"name: corpus\nvalues:\n  - 1\n  - 2\n",
                                 b"---\nserver:\n  host: example.org\n  port: 8080\ndebug: false\n"))
    write(t("config.toml"), b'[package]\nname = "corpus"\nversion = "1.0"\n')
    write(t("settings.ini"), b"[section]\nkey=value\nother=1\n")
    write(t("page.html"), b"<!DOCTYPE html>\n<html>\n<head><title>Page</title></head>\n"
          b"<body><p>Hello</p></body>\n</html>\n")
    write(t("doc.xml"), b'<?xml version="1.0" encoding="UTF-8"?>\n<root>\n  <item>one</item>\n</root>\n')
    write(t("contact.vcf"), b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\nEND:VCARD\r\n")
    write(t("event.ics"), b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Meeting\r\n"
          b"END:VEVENT\r\nEND:VCALENDAR\r\n")
    write(t("message.eml"), pick(b"From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\n"
                                 b"Subject: Hello\nDate: Tue, 14 Nov 2023 22:13:20 +0000\n\nHello Bob.\n",
                                 b"Return-Path: <carl@example.net>\nReceived: from mail.example.net by mx.example.org\n"
                                 b"Message-ID: <1@example.net>\nFrom: Carl <carl@example.net>\nTo: Dana <dana@example.org>\n"
                                 b"Subject: Minutes\nMIME-Version: 1.0\nContent-Type: text/plain\n\nThe minutes.\n"))
    write(t("patch.diff"), b"diff --git a/x.c b/x.c\n--- a/x.c\n+++ b/x.c\n@@ -1 +1 @@\n-int x;\n+int y;\n")
    write(t("Makefile"), b"all: prog\n\nprog: prog.c\n\t$(CC) -o $@ $<\n")
    write(t("doc.tex"), b"\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n")
    write(t("page.1"), b'.TH PAGE 1\n.SH NAME\npage \\- a page\n.SH DESCRIPTION\nText.\n')
    write(t("doc.rtf"), b"{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times;}}\\f0 Hello.\\par}\n")
    write(t("key.pem"), b"-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQ2Vy\n-----END CERTIFICATE-----\n")
    write(t("private.pem"), b"-----BEGIN PRIVATE KEY-----\nMIIBVQIBADANBgkqhkiG9w0B\n-----END PRIVATE KEY-----\n")


def source_and_scripts(c):
    s = lambda n: c.path("source", n)
    write(s("hello.c"), pick(b'#include <stdio.h>\n\nint main(void)\n{\n    printf("hello\\n");\n    return 0;\n}\n',
                             b'#include <stdlib.h>\n#include <string.h>\n\nstatic int count;\n\n'
                             b'int main(int argc, char **argv)\n{\n    count = argc;\n    return strlen(argv[0]) > 3;\n}\n'))
    write(s("util.h"), b"#ifndef UTIL_H\n#define UTIL_H\n\nint add(int a, int b);\n\n#endif\n")
    write(s("tree.h"), b"#ifndef TREE_H\n#define TREE_H\n\nnamespace tree {\n\ntemplate <typename T>\n"
          b"class node {\npublic:\n    T value;\n};\n\n}\n\n#endif\n")
    write(s("hello.cpp"), b"#include <iostream>\n\nint main()\n{\n    std::cout << \"hello\" << std::endl;\n}\n")
    write(s("Main.java"), b"public class Main {\n    public static void main(String[] args) {}\n}\n")
    write(s("lib.rs"), b"pub fn add(a: i32, b: i32) -> i32 {\n    a + b\n}\n")
    write(s("main.go"), b"package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(\"hi\")\n}\n")
    write(s("app.js"), pick(b"function add(a, b) {\n  return a + b;\n}\nconsole.log(add(1, 2));\n",
                            b"'use strict';\nconst items = [1, 2, 3];\nlet total = 0;\nfor (const x of items) {\n  total += x;\n}\n"))
    write(s("style.css"), b"body {\n  color: red;\n}\n")
    write(s("mod.py"), pick(b"import sys\n\n\ndef main():\n    print(sys.argv)\n",
                            b"from os import path\n\n\nclass Store:\n    def __init__(self):\n        self.items = []\n"))
    write(s("query.sql"), b"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);\nSELECT * FROM t;\n")
    scripts = {
        "run.sh": b"#!/bin/sh\necho hello\n",
        "run.bash": b"#!/bin/bash\necho hello\n",
        "env-bash": b"#!/usr/bin/env bash\nset -e\necho hello\n",
        "tool.pl": b"#!/usr/bin/perl\nprint \"hello\\n\";\n",
        "tool-env.pl": b"#!/usr/bin/env perl\nuse strict;\nprint \"hello\\n\";\n",
        "tool.py": b"#!/usr/bin/python3\nprint('hello')\n",
        "tool-env.py": b"#!/usr/bin/env python3\nprint('hello')\n",
        "tool.rb": b"#!/usr/bin/env ruby\nputs 'hello'\n",
        "tool.awk": b"#!/usr/bin/awk -f\n{ print $1 }\n",
        "tool.tcl": b"#!/usr/bin/tclsh\nputs hello\n",
        "tool.php": b"#!/usr/bin/php\n<?php echo 'hello'; ?>\n",
        "tool.lua": b"#!/usr/bin/lua\nprint('hello')\n",
        "tool.js": b"#!/usr/bin/env node\nconsole.log('hello');\n",
        "crlf.sh": b"#!/bin/sh\r\necho hello\r\n",
        "utf8.sh": "#!/bin/sh\necho 'Grüße'\n".encode(),
        "make.mk": b"#!/usr/bin/make -f\nall:\n\ttrue\n",
    }
    for name, data in scripts.items():
        p = c.path("script", name)
        write(p, data)
        os.chmod(p, 0o755)


def archives(c):
    # The members every archive holds: a text file and a small tree.
    tree = os.path.join(c.work, "tree")
    os.makedirs(os.path.join(tree, "docs"), exist_ok=True)
    write(os.path.join(tree, "notes.txt"), text_lines())
    write(os.path.join(tree, "docs", "readme.md"), b"# Readme\n\nText.\n")
    for d in (os.path.join(tree, "docs"), tree):
        fix_time(d)
    a = lambda n: c.path("archive", n)
    tar = ["tar", "--sort=name", f"--mtime=@{TIME}", "--owner=0", "--group=0", "--numeric-owner"]
    run(*tar, "--format=gnu", "-cf", a("gnu.tar"), "-C", tree, ".")
    run(*tar, "--format=ustar", "-cf", a("ustar.tar"), "-C", tree, ".")
    run(*tar, "--format=pax", "--pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime",
        "-cf", a("pax.tar"), "-C", tree, ".")
    for name in ("gnu.tar", "ustar.tar", "pax.tar"):
        fix_time(a(name))
    tarball = a("gnu.tar")
    z = lambda n: c.path("compressed", n)
    notes = os.path.join(tree, "notes.txt")
    # gzip as people run it: the name and time kept, or left out with -n.
    for name, opts in (("notes.txt.gz", []), ("best.gz", ["-9"]), ("fast.gz", ["-1"]), ("no-name.gz", ["-n"])):
        with open(z(name), "wb") as f:
            subprocess.run(["gzip", "-c", *opts, notes], check=True, stdout=f, env=ENV)
    with open(a("tree.tar.gz"), "wb") as f:
        subprocess.run(["gzip", "-c", "-n", tarball], check=True, stdout=f, env=ENV)
    with open(a("tree.tgz"), "wb") as f:
        subprocess.run(["gzip", "-c", tarball], check=True, stdout=f, env=ENV)
    # Each compressor on the text and on the tarball.
    for tool, ext, opts in (("bzip2", "bz2", []), ("xz", "xz", []), ("xz", "lzma", ["--format=lzma"]),
                            ("zstd", "zst", ["-q"]), ("lz4", "lz4", ["-q"]), ("lzip", "lz", []),
                            ("lzop", "lzo", [])):
        if not have(tool):
            continue
        for src, dst in ((notes, z(f"notes.txt.{ext}")), (tarball, a(f"tree.tar.{ext}"))):
            with open(dst, "wb") as f:
                subprocess.run([tool, "-c", *opts, src], check=True, stdout=f, env=ENV)
    with open(z("small-block.bz2"), "wb") as f:
        subprocess.run(["bzip2", "-c", "-1", notes], check=True, stdout=f, env=ENV)
    with open(z("fast.zst"), "wb") as f:
        subprocess.run(["zstd", "-q", "-c", "-1", "--no-check", notes], check=True, stdout=f, env=ENV)
    write(z("data.zlib"), zlib.compress(text_lines(), 9))
    # zip: deflated, stored, and what the zip tool writes for a tree.
    run("zip", "-q", "-X", "-r", a("tree.zip"), ".", cwd=tree)
    run("zip", "-q", "-X", "-0", a("stored.zip"), "notes.txt", cwd=tree)
    run("zip", "-q", "-X", "-9", a("best.zip"), "notes.txt", cwd=tree)
    if have("7z"):
        run("7z", "a", "-bd", "-mtm=off", "-mtc=off", "-mta=off", a("tree.7z"), "notes.txt", "docs", cwd=tree)
    if have("cpio"):
        listing = b"./notes.txt\n./docs\n./docs/readme.md\n"
        for fmt in ("newc", "odc", "bin", "crc"):
            with open(a(f"tree-{fmt}.cpio"), "wb") as f:
                subprocess.run(["cpio", "-o", "--quiet", "-H", fmt, "--reproducible"], input=listing, cwd=tree,
                               check=True, stdout=f, env=ENV)
    run("ar", "rcD", a("members.a"), os.path.join(tree, "notes.txt"))
    # A Debian package, as dpkg-deb builds one.
    pkg = os.path.join(c.work, "pkg")
    os.makedirs(os.path.join(pkg, "DEBIAN"), exist_ok=True)
    os.makedirs(os.path.join(pkg, "usr", "share", "doc", "corpus"), exist_ok=True)
    write(os.path.join(pkg, "DEBIAN", "control"), b"Package: corpus\nVersion: 1.0\nArchitecture: all\n"
          b"Maintainer: Ann <ann@example.org>\nDescription: a package of the corpus\n")
    write(os.path.join(pkg, "usr", "share", "doc", "corpus", "notes.txt"), text_lines())
    run("dpkg-deb", "--root-owner-group", "-Zxz", "--build", pkg, c.path("package", "corpus_1.0_all.deb"))
    run("dpkg-deb", "--root-owner-group", "-Zgzip", "--build", pkg, c.path("package", "corpus-gz_1.0_all.deb"))


def zip_document(path, members, mimetype=None):
    """A zip as office programs write one: the mimetype member first and stored."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        if mimetype is not None:
            z.writestr(zipfile.ZipInfo("mimetype", ZIP_TIME), mimetype, compress_type=zipfile.ZIP_STORED)
        for name, data in members:
            z.writestr(zipfile.ZipInfo(name, ZIP_TIME), data, compress_type=zipfile.ZIP_DEFLATED)
    fix_time(path)


def documents(c):
    d = lambda n: c.path("document", n)
    manifest = (b'<?xml version="1.0" encoding="UTF-8"?>\n<manifest:manifest '
                b'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>\n')
    content = b'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content/>\n'
    for ext, kind in (("odt", "text"), ("ods", "spreadsheet"), ("odp", "presentation"), ("odg", "graphics")):
        zip_document(d("document." + ext), [("content.xml", content), ("META-INF/manifest.xml", manifest)],
                     f"application/vnd.oasis.opendocument.{kind}")
    types = b'<?xml version="1.0" encoding="UTF-8"?>\n<Types/>\n'
    rels = b'<?xml version="1.0" encoding="UTF-8"?>\n<Relationships/>\n'
    for ext, folder in (("docx", "word/document.xml"), ("xlsx", "xl/workbook.xml"), ("pptx", "ppt/presentation.xml")):
        zip_document(d("document." + ext), [("[Content_Types].xml", types), ("_rels/.rels", rels),
                                            (folder, b'<?xml version="1.0"?>\n<doc/>\n')])
    zip_document(d("book.epub"), [("META-INF/container.xml", b"<container/>\n"), ("content.opf", b"<package/>\n")],
                 "application/epub+zip")
    zip_document(d("app.jar"), [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
                                ("Main.class", b"\xca\xfe\xba\xbe\x00\x00\x00\x34")])
    # PDF and PostScript as a writer makes them, small.
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"]
    pdf = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n%s\nendobj\n" % (i, o)
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    pdf += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    write(d("page.pdf"), pdf)
    write(d("page.ps"), b"%!PS-Adobe-3.0\n%%Creator: corpus\n%%Pages: 1\n%%EndComments\n"
          b"/Times-Roman findfont 12 scalefont setfont 72 72 moveto (Hello) show showpage\n%%EOF\n")
    write(d("figure.eps"), b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n"
          b"newpath 10 10 moveto 90 90 lineto stroke\n%%EOF\n")


def databases(c):
    db = lambda n: c.path("database", n)
    for name, journal in (("plain.sqlite", "DELETE"), ("wal.db", "WAL")):
        p = db(name)
        if os.path.exists(p):
            os.remove(p)
        run("sqlite3", p, f"PRAGMA journal_mode={journal}; PRAGMA user_version=7;"
            "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t(name) VALUES ('a'),('b');"
            "PRAGMA journal_mode=DELETE;")
        fix_time(p)


def fonts_and_catalogs(c):
    ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    if os.path.exists(ttf):
        shutil.copyfile(ttf, c.path("font", "DejaVuSans.ttf"))
        for flavor in ("woff", "woff2"):
            code = ("import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                    "f.flavor = sys.argv[2]; f.save(sys.argv[3])")
            try:
                run("/usr/bin/python3", "-c", code, ttf, flavor, c.path("font", "DejaVuSans." + flavor))
            except subprocess.CalledProcessError:
                print(f"bench/corpus.py: fontTools could not write {flavor}: left out", file=sys.stderr)
    else:
        print("bench/corpus.py: fonts-dejavu-core is not installed: fonts are left out", file=sys.stderr)
    po = c.src("messages.po", b'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                              b'msgid "Hello"\nmsgstr "Hallo"\n\nmsgid "World"\nmsgstr "Welt"\n')
    write(c.path("text", "messages.po"), open(po, "rb").read())
    run("msgfmt", "-o", c.path("catalog", "messages.mo"), po)
    if have("tic"):
        src = c.src("corpus.ti", b"corpus|a terminal of the corpus,\n\tam, cols#80, lines#24,\n\tbel=^G, cr=\\r,\n")
        ti = os.path.join(c.work, "terminfo")
        run("tic", "-o", ti, src)
        shutil.copyfile(os.path.join(ti, "c", "corpus"), c.path("catalog", "corpus.terminfo"))


def bytecode_and_elf(c):
    src = c.src("module.py", b"def add(a, b):\n    return a + b\n")
    pythons = sorted({os.path.realpath(p) for p in (shutil.which("python3"), "/usr/bin/python3") if p and os.path.exists(p)})
    for py in pythons:
        for mode in ("TIMESTAMP", "CHECKED_HASH"):
            version = subprocess.run([py, "-c", "import sys; print('%d%d' % sys.version_info[:2])"],
                                     capture_output=True, text=True, check=True).stdout.strip()
            code = ("import py_compile, sys; py_compile.compile(sys.argv[1], cfile=sys.argv[2], "
                    f"invalidation_mode=py_compile.PycInvalidationMode.{mode})")
            run(py, "-c", code, src, c.path("bytecode", f"module.cpython-{version}-{mode.lower()}.pyc"))
    prog = c.src("prog.c", pick(b'#include <stdio.h>\nint value = 3;\nint main(void) { printf("%d\\n", value); return 0; }\n',
                                b'#include <stdio.h>\nstatic const char *words[] = {"a", "b"};\n'
                                b'int main(int argc, char **argv) { puts(words[argc & 1]); return argc > 2; }\n'))
    lib = c.src("lib.c", b"int twice(int x) { return 2 * x; }\n")
    e = lambda n: c.path("elf", n)
    flags = ["-O1", "-Wl,--build-id=sha1", "-ffile-prefix-map=" + c.work + "=."]
    run("gcc", *flags, "-o", e("prog-pie"), prog)
    run("gcc", *flags, "-no-pie", "-o", e("prog-nopie"), prog)
    run("gcc", *flags, "-static", "-o", e("prog-static"), prog)
    run("gcc", *flags, "-s", "-o", e("prog-stripped"), prog)
    run("gcc", *flags, "-g", "-o", e("prog-debug"), prog)
    run("gcc", *flags, "-c", "-o", e("prog.o"), prog)
    run("gcc", *flags, "-shared", "-fPIC", "-o", e("libtwice.so"), lib)
    if have("mips-linux-gnu-gcc"):
        run("mips-linux-gnu-gcc", *flags, "-o", e("prog-mips"), prog)
        run("mips-linux-gnu-gcc", *flags, "-c", "-o", e("prog-mips.o"), prog)
        run("mips-linux-gnu-gcc", *flags, "-shared", "-fPIC", "-o", e("libtwice-mips.so"), lib)


def x11_cursor(size, colour):
    """An Xcursor file as xcursorgen writes one: header, one table entry, one image."""
    chunk = struct.pack("<9I", 36, 0xfffd0002, size, 1, size, size, size // 2, size // 2, 0)
    header = b"Xcur" + struct.pack("<3I", 16, 0x10000, 1) + struct.pack("<3I", 0xfffd0002, size, 16 + 12)
    return header + chunk + struct.pack("<I", colour) * (size * size)


def more_kinds(c):
    """Kinds people make that the families above leave out: more images and
    audio, version control, key rings, databases, property lists, cursors,
    locales, Pascal units, UTF-32 text, and a script with a binary payload."""
    if have("convert"):
        grad = ["-size", pick("40x20", "33x17"), pick("gradient:red-blue", "gradient:navy-gold")]
        other = lambda n: c.path("image", n)
        run("convert", *grad, "-compress", "RLE", other("rle.tga"))
        run("convert", *grad, other("codestream.j2k"))
    if have("sox"):
        snd = lambda n: c.path("audio", n)
        tone = ["-R", "-D", "-n", "-r", pick("8000", "11025"), "-b", "16", "-c", "1"]
        synth = ["synth", "0.3", "sine", pick("440", "550")]
        for name in ("tone.w64", "tone.caf", "tone.aifc"):
            run("sox", *tone, snd(name), *synth)
    data = lambda n: c.path("data", n)
    write(data("utf32le.txt"), ("\ufeff" + pick("Grüße aus Köln\n", "naïve café\n") * 4).encode("utf-32-le"))
    write(data("utf32be.txt"), ("\ufeff" + pick("Grüße aus Köln\n", "naïve café\n") * 4).encode("utf-32-be"))
    import plistlib
    write(data("settings.plist"), plistlib.dumps(pick({"name": "corpus", "values": [1, 2]},
                                                      {"enabled": True, "ratio": 0.5, "list": ["a"]}),
                                                 fmt=plistlib.FMT_BINARY, sort_keys=True))
    write(data("default.cursor"), x11_cursor(pick(4, 8), pick(0xffff0000, 0xff00ff00)))
    # Berkeley DB through the system Python's dbm.ndbm where it is Berkeley DB.
    code = ("import dbm.ndbm, sys\nif 'Berkeley' not in dbm.ndbm.library: sys.exit(1)\n"
            "d = dbm.ndbm.open(sys.argv[1], 'n'); d[b'key'] = sys.argv[2].encode(); d.close()")
    if os.path.exists("/usr/bin/python3"):
        run("/usr/bin/python3", "-c", code, os.path.join(c.orig, "data", "hash"), pick("one", "two"))
        if os.path.exists(os.path.join(c.orig, "data", "hash.db")):
            fix_time(os.path.join(c.orig, "data", "hash.db"))
    if have("git"):
        repo = os.path.join(c.work, "repo")
        os.makedirs(repo, exist_ok=True)
        genv = dict(ENV, GIT_AUTHOR_DATE=f"@{TIME}", GIT_COMMITTER_DATE=f"@{TIME}", GIT_CONFIG_GLOBAL="/dev/null",
                    GIT_AUTHOR_NAME="Ann", GIT_AUTHOR_EMAIL="ann@example.org",
                    GIT_COMMITTER_NAME="Ann", GIT_COMMITTER_EMAIL="ann@example.org")
        write(os.path.join(repo, "notes.txt"), text_lines())
        for args in (["init", "-q"], ["add", "notes.txt"], ["commit", "-q", "-m", pick("first", "start")],
                     ["gc", "-q"], ["bundle", "create", "-q", os.path.join(c.work, "repo.bundle"), "HEAD"]):
            subprocess.run(["git", *args], cwd=repo, env=genv, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        packs = os.path.join(repo, ".git", "objects", "pack")
        for f in sorted(os.listdir(packs)):
            if f.endswith((".pack", ".idx")):
                shutil.copyfile(os.path.join(packs, f), data("objects" + os.path.splitext(f)[1]))
        shutil.copyfile(os.path.join(repo, ".git", "index"), data("git.index"))
        shutil.copyfile(os.path.join(c.work, "repo.bundle"), data("repo.bundle"))
    if have("gpg"):
        home = os.path.join(c.work, "gnupg")
        os.makedirs(home, mode=0o700, exist_ok=True)
        g = ["gpg", "--homedir", home, "--batch", "-q", "--faked-system-time", f"{TIME}!"]
        done = subprocess.run([*g, "--passphrase", "", "--quick-gen-key", pick("Ann <ann@example.org>", "Carl <carl@example.net>"),
                               "ed25519", "sign", "0"], env=ENV, capture_output=True)
        if done.returncode == 0:
            with open(data("key.gpg"), "wb") as f:
                subprocess.run([*g, "--export"], env=ENV, stdout=f, stderr=subprocess.DEVNULL, check=True)
    if have("localedef"):
        loc = os.path.join(c.work, "locale")
        run("localedef", "-i", pick("en_US", "de_DE"), "-f", "UTF-8", loc)
        for part in ("LC_CTYPE", "LC_TIME", "LC_NUMERIC"):
            if os.path.exists(os.path.join(loc, part)):
                shutil.copyfile(os.path.join(loc, part), c.path("locale", part))
    if have("fpc"):
        unit = pick(b"unit shapes;\ninterface\nfunction area(w, h: integer): integer;\nimplementation\n"
                    b"function area(w, h: integer): integer; begin area := w * h; end;\nend.\n",
                    b"unit greet;\ninterface\nprocedure hello;\nimplementation\nprocedure hello; begin end;\nend.\n")
        name = pick("shapes", "greet")
        src = c.src(name + ".pas", unit)
        run("fpc", "-O1", "-FU" + c.work, src)
        if os.path.exists(os.path.join(c.work, name + ".ppu")):
            shutil.copyfile(os.path.join(c.work, name + ".ppu"), c.path("bytecode", name + ".ppu"))
    # A self-extracting installer: a shell script with a gzip payload after it.
    p = c.path("script", "installer.sh")
    write(p, b"#!/bin/sh\n# unpacks what follows the exit line\ntail -n +5 \"$0\" | tar xzf -\nexit 0\n"
          + gzip_module.compress(text_lines() * 4, mtime=TIME))
    os.chmod(p, 0o755)


def copies(c):
    """The cut, suffix-less and misnamed copies of every original."""
    names = []
    for folder, dirs, files in os.walk(c.orig):
        dirs.sort()
        for f in sorted(files):
            names.append(os.path.relpath(os.path.join(folder, f), c.orig))
    made = []
    for i, rel in enumerate(names):
        src = os.path.join(c.orig, rel)
        data = open(src, "rb").read()
        made.append(src)
        cut = os.path.join(c.out, "cut", rel)
        write(cut, data[:10])
        made.append(cut)
        stem, ext = os.path.splitext(rel)
        if ext:
            bare = os.path.join(c.out, "nosuffix", stem)
            write(bare, data)
            made.append(bare)
        choices = [s for s in MISLEADING if s != ext.lower()]
        wrong = os.path.join(c.out, "misnamed", stem + choices[(i + pick(0, 4)) % len(choices)])
        write(wrong, data)
        made.append(wrong)
    return made


def main():
    global VARIANT
    out = os.path.abspath(sys.argv[1])
    VARIANT = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    for part in ("orig", "cut", "nosuffix", "misnamed", "work"):
        shutil.rmtree(os.path.join(out, part), ignore_errors=True)
    c = Corpus(out)
    for make in (images, audio_video, text_files, source_and_scripts, archives, documents, databases,
                 fonts_and_catalogs, bytecode_and_elf, more_kinds):
        try:
            make(c)
        except (subprocess.CalledProcessError, OSError) as err:
            print(f"bench/corpus.py: {make.__name__}: {err}", file=sys.stderr)
    made = copies(c)
    shutil.rmtree(c.work, ignore_errors=True)
    with open(os.path.join(out, "list"), "w") as f:
        f.write("".join(p + "\n" for p in made))
    originals = sum(1 for p in made if "/orig/" in p)
    print(f"bench/corpus.py: {len(made)} files in {out} ({originals} originals)")


if __name__ == "__main__":
    main()
