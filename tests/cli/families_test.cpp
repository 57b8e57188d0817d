// Kinds of the built-in database that are easy to mistake for one another:
// formats that share a magic and differ further on (zip and what is built
// on it, RIFF forms, ISO media brands, Ogg codecs, CA FE BA BE), magic too
// short to stand alone (BM, 00 01 00 00, terminfo's two bytes), kinds that a
// name or a folder decides under a shared magic, and text whose first bytes
// and whose name say different things. Each sample is made by hand, with
// only the bytes that matter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

using namespace std::string_literals;

struct Sample {
  std::string file;
  std::string bytes;
  std::string name;  // what -b prints
  std::string mime;  // what --mime-type -b prints
};

// Classifies every sample in one run per output and compares line by line.
void expect_kinds(const std::string &folder, const std::vector<Sample> &samples) {
  std::filesystem::create_directories(tree().path(folder));
  std::vector<std::string> args = {"-b"};
  for (const auto &s : samples) args.push_back(write_file(folder + "/" + s.file, s.bytes));
  const Outcome names = classify(args);
  ASSERT_EQ(names.status, 0) << names.err;
  args.insert(args.begin(), "--mime-type");
  const Outcome mimes = classify(args);
  const auto name_lines = lines(names.out), mime_lines = lines(mimes.out);
  ASSERT_EQ(name_lines.size(), samples.size()) << names.out;
  ASSERT_EQ(mime_lines.size(), samples.size()) << mimes.out;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(name_lines[i], samples[i].name) << samples[i].file;
    EXPECT_EQ(mime_lines[i], samples[i].mime) << samples[i].file;
  }
}

std::string le16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)}; }
std::string le32(unsigned v) { return le16(v & 0xffff) + le16(v >> 16); }

// A zip local file header, stored (not compressed), then the member's bytes.
std::string zip_member(const std::string &name, const std::string &data) {
  return "PK\3\4"s + le16(20) + le16(0) + le16(0) + le32(0) + le32(0) + le32(static_cast<unsigned>(data.size())) +
         le32(static_cast<unsigned>(data.size())) + le16(static_cast<unsigned>(name.size())) + le16(0) + name + data;
}

TEST(Families, ZipAndTheFormatsBuiltOnItByTheirFirstMembers) {
  const std::string manifest = "Manifest-Version: 1.0\n";
  const auto ooxml = [](const std::string &first, const std::string &part) {
    return zip_member(first, "<?xml version=\"1.0\"?><Types/>") + zip_member(part, "<?xml version=\"1.0\"?><x/>");
  };
  // META-INF/ with the extra field 0xCAFE of no data, as the jar tool writes it.
  const std::string jar_head = "PK\3\4"s + le16(20) + le16(0x0808) + le16(8) + le32(0) + le32(0) + le32(2) + le32(0) +
                               le16(9) + le16(4) + "META-INF/" + "\xfe\xca\0\0"s + "\3\0"s;
  expect_kinds("zip", {
      {"plain.zip", zip_member("a.txt", "hello\n"), "Zip archive data, at least v2.0 to extract, compression method=store", "application/zip"},
      // A jar by the jar tool's marker on META-INF/, whatever its name; without
      // the marker, and by its name alone, a zip, as file says.
      {"bundle.zip", jar_head, "Java archive data (JAR)", "application/java-archive"},
      {"manifest-first.jar", zip_member("META-INF/MANIFEST.MF", manifest),
       "Zip archive data, at least v2.0 to extract, compression method=store", "application/zip"},
      {"app.jar", zip_member("a/B.class", "\xca\xfe\xba\xbe"),
       "Zip archive data, at least v2.0 to extract, compression method=store", "application/zip"},
      // OpenDocument: the template's type starts with the document's.
      {"letter", zip_member("mimetype", "application/vnd.oasis.opendocument.text"), "OpenDocument Text",
       "application/vnd.oasis.opendocument.text"},
      {"letter-template", zip_member("mimetype", "application/vnd.oasis.opendocument.text-template"),
       "OpenDocument Text Template", "application/vnd.oasis.opendocument.text-template"},
      {"sheet", zip_member("mimetype", "application/vnd.oasis.opendocument.spreadsheet"), "OpenDocument Spreadsheet",
       "application/vnd.oasis.opendocument.spreadsheet"},
      {"book", zip_member("mimetype", "application/epub+zip"), "EPUB document", "application/epub+zip"},
      // A mimetype member of another type is a plain zip.
      {"other-mimetype", zip_member("mimetype", "application/x-other"),
       "Zip archive data, at least v2.0 to extract, compression method=store", "application/zip"},
      // Office Open XML: either first member, then the main part's folder.
      {"report", ooxml("[Content_Types].xml", "word/document.xml"), "Microsoft Word 2007+",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"figures", ooxml("_rels/.rels", "xl/workbook.xml"), "Microsoft Excel 2007+",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"slides", ooxml("[Content_Types].xml", "ppt/presentation.xml"), "Microsoft PowerPoint 2007+",
       "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"parts", ooxml("[Content_Types].xml", "docProps/app.xml"), "Microsoft OOXML", "application/zip"},
      // '[' and '_' differ in one bit, which the gate masks: other bytes there do not pass.
      {"bracket-like", zip_member("[other]", "x"), "Zip archive data, at least v2.0 to extract, compression method=store", "application/zip"},
      {"app.apk", zip_member("AndroidManifest.xml", "\3\0\10\0"s), "Android package (APK)",
       "application/vnd.android.package-archive"},
      {"empty.zip", "PK\5\6"s + std::string(18, '\0'), "Zip archive data (empty)", "application/zip"},
  });
}

TEST(Families, RiffFormsAndIsoMediaBrands) {
  const auto riff = [](const std::string &form) { return "RIFF"s + le32(36) + form + "fmt " + std::string(24, '\0'); };
  const auto iso = [](const std::string &brand) { return "\0\0\0\x18" "ftyp"s + brand + std::string(12, '\0'); };
  expect_kinds("riff", {
      {"sound", riff("WAVE"), "RIFF (little-endian) data, WAVE audio", "audio/x-wav"},
      {"clip", riff("AVI "), "RIFF (little-endian) data, AVI", "video/x-msvideo"},
      {"picture", riff("WEBP"), "RIFF (little-endian) data, Web/P image", "image/webp"},
      {"cursor", riff("ACON"), "RIFF (little-endian) data, animated cursor", "application/x-navi-animation"},
      {"unknown-form", riff("XYZW"), "RIFF (little-endian) data", "application/octet-stream"},
      // WAVE at 8 without RIFF before it is no WAVE file.
      {"not-riff", "JUNK"s + le32(36) + "WAVE" + std::string(8, '\0'), "data", "application/octet-stream"},
      {"movie", iso("isom"), "ISO Media", "video/mp4"},
      {"photo", iso("heic"), "ISO Media, HEIF Image", "image/heic"},
      {"photo-mif1", iso("mif1"), "ISO Media, HEIF Image", "image/heic"},
      {"still", iso("avif"), "ISO Media, AVIF Image", "image/avif"},
      {"quicktime", iso("qt  "), "ISO Media, Apple QuickTime movie, Apple QuickTime (.MOV/QT)", "video/quicktime"},
      {"song", iso("M4A "), "ISO Media, Apple iTunes ALAC/AAC-LC (.M4A) Audio", "audio/x-m4a"},
  });
}

TEST(Families, CodecsAndHeadersThatShareTheirFirstBytes) {
  const auto ogg = [](const std::string &packet) { return "OggS\0\2"s + std::string(22, '\0') + packet; };
  expect_kinds("codecs", {
      {"vorbis", ogg("\1vorbis\0\0"s), "Ogg data, Vorbis audio", "audio/ogg"},
      {"opus", ogg("OpusHead\1\2"s), "Ogg data, Opus audio, version 0.1, stereo", "audio/ogg"},
      {"theora", ogg("\x80theora\3"s), "Ogg data, Theora video", "video/ogg"},
      {"unknown-codec", ogg("\1other\0"s), "Ogg data", "application/ogg"},
      {"tagged", "ID3\3\0\0\0\0\0\x10"s, "Audio file with ID3 version 2.3.0", "audio/mpeg"},
      {"layer3", "\xff\xfb\x90\x64\0\0"s, "MPEG ADTS, layer III", "audio/mpeg"},
      {"aac", "\xff\xf1\x50\x80\2\x1f\xfc"s, "MPEG ADTS, AAC", "audio/x-hx-aac-adts"},
      // CA FE BA BE: a class file has its version where a universal binary counts architectures.
      {"Main.class", "\xca\xfe\xba\xbe\0\0\0\x34\0\x10"s, "compiled Java class data", "application/x-java-applet"},
      {"universal", "\xca\xfe\xba\xbe\0\0\0\2\1\0\0\7"s, "Mach-O universal binary", "application/x-mach-binary"},
      {"webm", "\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\xf7\x81\x01\x42\x82\x84webm\0"s, "WebM", "video/webm"},
      {"matroska", "\x1a\x45\xdf\xa3\x93\x42\x82\x88matroska\0"s, "Matroska data", "video/x-matroska"},
      // A DOS stub, and the same with a PE header where the usual stub puts it.
      {"tool.exe", "MZ\x90\0"s + std::string(124, '\0'), "MS-DOS executable", "application/x-dosexec"},
      // The long at 60 is 0, so the kind's values (read where it points) are
      // no PE header's: the entry's name is left.
      {"prog.exe", "MZ\x90\0"s + std::string(124, '\0') + "PE\0\0\x4c\x01"s, "PE executable",
       "application/vnd.microsoft.portable-executable"},
  });
}

TEST(Families, ShortMagicNeedsMoreThanItsFirstBytes) {
  expect_kinds("short-magic", {
      // BM, then the size of a Windows bitmap header; BM with anything else is not one.
      {"bitmap", "BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, "PC bitmap, Windows 3.x format, cbSize 54, bits offset 54",
       "image/bmp"},
      {"not-bitmap", "BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x29\0\0\0"s, "data", "application/octet-stream"},
      // 00 01 00 00 and a table count below 256 for TrueType.
      {"font", "\0\1\0\0\0\x10\0\x80"s, "TrueType Font data", "font/sfnt"},
      {"not-font", "\0\1\0\0\x12\x34\0\x80"s, "data", "application/octet-stream"},
      // An icon directory counts fewer than 256 images.
      {"icon", "\0\0\1\0\1\0\x10\x10"s, "MS Windows icon resource - 1 icon, 16x16", "image/vnd.microsoft.icon"},
      {"not-icon", "\0\0\1\0\1\1\x10\x10"s, "data", "application/octet-stream"},
      // Python bytecode: CR LF at 2 after any version with its name, a known one without.
      {"mod.cpython-311.pyc", "\xa7\x0d\r\n\0\0\0\0"s,
       "Byte-compiled Python module for CPython 3.11, timestamp-based", "application/x-bytecode.python"},
      {"other.pyc", "\xa7\x0d\0\0\0\0\0\0"s, "data", "application/octet-stream"},
      // Without the suffix, a known version's number and CR LF.
      {"no-suffix", "\xa7\x0d\r\n\0\0\0\0"s, "Byte-compiled Python module for CPython 3.11, timestamp-based",
       "application/x-bytecode.python"},
      {"not-bytecode", "\x01\x0d\r\n\0\0\0\0"s, "data", "application/octet-stream"},
      // zlib: 78 and a flags byte of one of the levels.
      {"object", "\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\0"s, "zlib compressed data", "application/zlib"},
      {"not-zlib", "\x78\x9d\xcb\x48\xcd\xc9\xc9\x07\0"s, "data", "application/octet-stream"},
      // An OpenPGP key packet: tag 6 with a two-byte length, then version 4.
      {"trusted.gpg", "\x99\x01\x0d\x04\x5e\0\0\0"s, "OpenPGP Public Key", "application/pgp-keys"},
      {"not-key", "\x99\x01\x0d\x03\x5e\0\0\0"s, "data", "application/octet-stream"},
      // A transport stream has 47 every 188 bytes: three of them are asked,
      // as two are met by chance ('G' at 0 and at 188 of a typelib).
      {"stream.ts", "\x47"s + std::string(187, '\0') + "\x47"s + std::string(187, '\0') + "\x47\0"s,
       "MPEG transport stream data", "video/mp2t"},
      {"two-packets.ts", "\x47"s + std::string(187, '\0') + "\x47"s + std::string(187, '\0') + "\x48\0"s, "data",
       "application/octet-stream"},
  });
}

TEST(Families, SystemDataFiles) {
  expect_kinds("system", {
      {"xterm", "\x1a\x01\x10\0\2\0"s, "compiled terminfo entry", "application/x-terminfo"},
      {"xterm-256color", "\x1e\x02\x10\0\2\0"s, "compiled 32-bit terminfo entry", "application/x-terminfo2"},
      {"Paris", "TZif2"s + std::string(15, '\0'), "timezone data (fat), version 2", "application/octet-stream"},
      {"le.mo", "\xde\x12\x04\x95\0\0\0\0"s, "GNU message catalog (little endian), revision 0.0",
       "application/x-gettext-translation"},
      {"be.mo", "\x95\x04\x12\xde\0\0\0\0"s, "GNU message catalog (big endian), revision 0.0",
       "application/x-gettext-translation"},
      {"lib.bc", "BC\xc0\xde\x35\x14\0\0"s, "LLVM IR bitcode", "application/octet-stream"},
      {"pubring.kbx", "\0\0\0\x20\1\1\0\2KBXf\0\0"s, "GPG keybox database", "application/octet-stream"},
      {"ld.so.cache", "glibc-ld.so.cache1.1\0"s, "GLIBC ld.so cache", "application/octet-stream"},
      {"java.base.jmod", "JM\1\0PK\3\4"s, "Java jmod module", "application/x-java-jmod"},
      {"cacerts", "\xfe\xed\xfe\xed\0\0\0\2"s, "Java KeyStore", "application/x-java-keystore"},
      // ar archives: a Debian package by its first member, a library by its name.
      {"tool.deb", "!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n2.0\n"s,
       "Debian binary package (format 2.0)", "application/vnd.debian.binary-package"},
      {"libx.a", "!<arch>\n/               0           0     0     0       4         `\n\0\0\0\0"s,
       "current ar archive", "application/x-archive"},
      {"members", "!<arch>\nfile.o/         0           0     0     644     4         `\n\0\0\0\0"s,
       "current ar archive", "application/x-archive"},
      {"notes.tgz", "\x1f\x8b\x08\0"s, "gzip compressed data", "application/gzip"},
      {"notes.gz", "\x1f\x8b\x08\0"s, "gzip compressed data", "application/gzip"},
      // OLE2 containers: the name tells the application.
      {"letter.doc", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\0\0"s, "Composite Document File V2 Document, Microsoft Word",
       "application/msword"},
      {"BUDGET.XLS", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\0\0"s, "Composite Document File V2 Document, Microsoft Excel",
       "application/vnd.ms-excel"},
      {"container", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\0\0"s, "Composite Document File V2 Document",
       "application/x-ole-storage"},
  });
}

// C and C++ share .h: the words that open a line in the first 8 KiB say
// C++ (as file(1) tells them), otherwise it is C; C++'s own suffixes stay C++.
TEST(Families, CPlusPlusToldFromCByItsLines) {
  const std::string filler(8200, '\n');
  expect_kinds("c-language", {
      {"plain.h", "#ifndef X\n#define X\nint f(void);\n#endif\n", "C source, ASCII text", "text/x-c"},
      {"ns.h", "#ifndef X\nnamespace tree {\n}\n", "C++ source, ASCII text", "text/x-c++"},
      {"tmpl.h", "template <typename T>\nstruct a;\n", "C++ source, ASCII text", "text/x-c++"},
      {"using.c", "#include <string>\nusing std::string;\n", "C++ source, ASCII text", "text/x-c++"},
      {"class.h", "class a {\n  public:\n  int x;\n};\n", "C++ source, ASCII text", "text/x-c++"},
      {"virt.h", "struct a {\n\tvirtual void f();\n};\n", "C++ source, ASCII text", "text/x-c++"},
      // Indented, or not at a line's start, the word says nothing.
      {"indented.h", "  namespace a {\nint x;\n", "C source, ASCII text", "text/x-c"},
      {"inside.h", "int public: x;\n", "C source, ASCII text", "text/x-c"},
      // Past the first 8 KiB it is not looked for.
      {"far.h", "#include <a.h>\n" + filler + "namespace a {}\n", "C source, ASCII text", "text/x-c"},
      // A header without a suffix, by its first line.
      {"stl_tree", "#include <bits/c++config.h>\nnamespace std {\n", "C++ source, ASCII text", "text/x-c++"},
      {"lib.hpp", "int f(void);\n", "C++ source, ASCII text", "text/x-c++"},
      // Python by its name: file(1) calls it executable whether or not it has a #! line.
      {"tool.py", "import sys\n", "Python script, ASCII text executable", "text/x-script.python"},
      {"crlf.py", "import sys\r\n", "Python script, ASCII text executable, with CRLF line terminators",
       "text/x-script.python"},
      {"perl-script", "#!/usr/bin/perl\nprint 1;\n", "Perl script text executable", "text/x-perl"},
  });
}

TEST(Families, ScriptsByTheirInterpreterWhereverItLives) {
  expect_kinds("scripts", {
      {"a", "#!/usr/bin/ruby\n", "Ruby script, ASCII text executable", "text/x-ruby"},
      {"b", "#!/usr/local/bin/python3\n", "Python script, ASCII text executable", "text/x-script.python"},
      {"c", "#! /usr/bin/env node\n", "Node.js script executable, ASCII text", "application/javascript"},
      {"d", "#!/usr/bin/env zsh\n", "Paul Falstad's zsh script, ASCII text executable", "text/x-shellscript"},
      {"e", "#!/bin/dash\n", "a /bin/dash script, ASCII text executable", "text/x-shellscript"},
      {"rules", "#!/usr/bin/make -f\n%:\n\tdh $@\n", "makefile script, ASCII text", "text/x-makefile"},
      {"f", "#!/usr/bin/tclsh\n", "Tcl/Tk script, ASCII text executable", "text/x-tcl"},
      {"g", "#!/usr/bin/gawk -f\n", "GNU awk script, ASCII text executable", "text/x-gawk"},
      {"h", "#!/usr/bin/awk -f\n", "awk script, ASCII text executable", "text/x-awk"},
      // The interpreter line wins over the name.
      {"setup.txt", "#!/bin/bash\n", "Bourne-Again shell script, ASCII text executable", "text/x-shellscript"},
      // A '#' line that is no interpreter line leaves the name to decide.
      {"config.py", "# settings\nx = 1\n", "Python script, ASCII text executable", "text/x-script.python"},
  });
}

TEST(Families, TextByItsFirstBytesAndByItsName) {
  expect_kinds("text-kinds", {
      // JSON by its first bytes, whatever the name; JSON lines by their name.
      {"strings.rsj", "{\"version\":1}\n", "JSON text data", "application/json"},
      {"indented", "{\n  \"a\": 1\n}\n", "JSON text data", "application/json"},
      {"block", "{\nnot json\n}\n", "ASCII text", "text/plain"},
      {"list", "[{\"a\": 1}]\n", "JSON text data", "application/json"},
      // Cut short (ends in a string or with a bracket open) it is no JSON;
      // brackets and quotes inside strings do not count.
      {"cut", "{\n  \"name\"", "ASCII text", "text/plain"},
      {"cutlist", "[{\"a\": 1},", "ASCII text, with no line terminators", "text/plain"},
      {"instring", "{\"a\": \"}]\\\"\"}\n", "JSON text data", "application/json"},
      {"events.jsonl", "{\"a\": 1}\n{\"a\": 2}\n", "New Line Delimited JSON text data, ASCII text", "application/x-ndjson"},
      {"section.ini", "[section]\nkey=value\n", "ASCII text", "text/plain"},
      {"app.desktop", "[Desktop Entry]\nName=x\n", "desktop entry, ASCII text", "application/x-desktop"},
      // troff by its first request, or by a section suffix.
      {"ls", ".TH LS 1\n.SH NAME\n", "troff or preprocessor input, ASCII text", "text/troff"},
      {"tool.8", "Some words first\n.SH NAME\n", "troff or preprocessor input, ASCII text", "text/troff"},
      {"tbl", "'\\\" t\n.TH X 1\n", "troff or preprocessor input, ASCII text", "text/troff"},
      // Armour: the block's title says what it holds.
      {"key.asc", "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQINB\n", "PGP public key block Public-Key (old)",
       "application/pgp-keys"},
      {"sig.asc", "-----BEGIN PGP SIGNATURE-----\n\niQI\n", "PGP signature Signature (old)", "application/pgp-signature"},
      {"cert.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n", "PEM certificate", "text/plain"},
      {"fix", "--- a/x\n+++ b/x\n@@ -1 +1 @@\n", "unified diff output, ASCII text", "text/x-diff"},
      {"configure.ac", "AC_INIT([x], [1])\n", "M4 macro processor script, ASCII text", "text/x-m4"},
      {"aclocal", "dnl a macro file\n", "M4 macro processor script, ASCII text", "text/x-m4"},
      {"libc.so", "/* GNU ld script\n   Use the shared library */\nGROUP ( x )\n", "linker script, ASCII text",
       "text/plain"},
      // C++ by its mode line when no suffix says; C by a preprocessor line.
      {"atomic", "// -*- C++ -*- header.\n", "C++ source, ASCII text", "text/x-c++"},
      {"Relocs.def", "#ifndef ELF_RELOC\n#error\n#endif\n", "C source, ASCII text", "text/x-c"},
      {"image.svg", "<?xml version=\"1.0\"?>\n<!-- drawn -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n",
       "SVG Scalable Vector Graphics image", "image/svg+xml"},
      {"data.xml", "<?xml version=\"1.0\"?>\n<svg/>\n", "XML 1.0 document, ASCII text", "text/xml"},
      {"page", "<html><body></body></html>\n", "HTML document, ASCII text", "text/html"},
      // Suffixes in capitals where users write them so.
      {"README.MD", "# Title\n", "Markdown document, ASCII text", "text/markdown"},
      {"INDEX.HTM", "plain words\n", "HTML document, ASCII text", "text/html"},
      {"Table.CSV", "a,b\n1,2\n", "CSV text", "text/csv"},
      // .C is C++ and .c is C: there the case is the meaning.
      {"prog.C", "int main() {}\n", "C++ source, ASCII text", "text/x-c++"},
      {"prog.c", "int main() {}\n", "C source, ASCII text", "text/x-c"},
      {"notes.txt", "just words\n", "ASCII text", "text/plain"},
      // Names apply to text only.
      {"binary.json", "\0\1\2\3"s, "data", "application/octet-stream"},
  });
}

std::string be16(unsigned v) { return {static_cast<char>(v >> 8 & 0xff), static_cast<char>(v & 0xff)}; }
std::string be32(unsigned v) { return be16(v >> 16) + be16(v & 0xffff); }

TEST(Families, KindsThatShareTheirFirstBytes) {
  // A typelib's 'G' at 0 and at 188 is not a transport stream.
  std::string typelib = "GOBJ\nMETADATA\r\n\032"s + "\4\0\0\0"s + le16(882) + le16(882);
  typelib.resize(400, '\0');
  typelib[188] = 'G';
  // An 18-byte Targa header: no identifier, no colour map, type 2 (or 10
  // for RLE), origins 0, 40 x 20, 24 bits.
  const auto targa = [](char type, char map) {
    return "\0"s + map + type + std::string(9, '\0') + le16(40) + le16(20) + "\x18\x20"s + "\xff\0\0"s;
  };
  expect_kinds("shared-magic", {
      {"GIRepository.typelib", typelib, "G-IR binary database, v4.0, 882 entries/882 local", "application/octet-stream"},
      // GDBM's magic in either byte order, and its three forms.
      {"old.db", le32(0x13579ace) + le32(4096), "GNU dbm 1.x or ndbm database, little endian, old", "application/x-gdbm"},
      {"wide.db", le32(0x13579acf) + le32(4096), "GNU dbm 1.x or ndbm database, little endian, 64-bit",
       "application/x-gdbm"},
      {"big.db", be32(0x13579ace) + be32(4096), "GNU dbm 1.x or ndbm database, big endian, old", "application/x-gdbm"},
      // Git: 'PACK' of version 2 or 3 only; DIRC with its version.
      {"objects.pack", "PACK"s + be32(2) + be32(3), "Git pack, version 2, 3 objects", "application/x-git"},
      {"other.pack", "PACK"s + be32(9) + be32(3), "data", "application/octet-stream"},
      {"index", "DIRC"s + be32(2) + be32(1), "Git index, version 2, 1 entries", "application/octet-stream"},
      {"pack.idx", "\xfftOc"s + be32(2), "Git pack index, version 2", "application/octet-stream"},
      // RIFF's cousin: Wave64's GUID, its 'wave' GUID, the format's channels and rate.
      {"tone.w64", "riff\x2e\x91\xcf\x11"s + std::string(16, '\0') + "wave" + std::string(36, '\0') + le16(1) + le16(1) +
                       le32(8000),
       "Sony Wave64 RIFF data, WAVE 64 audio, mono 8000 Hz", "audio/x-w64"},
      // Targa by its whole header; a colour-mapped one is none of these.
      {"rgb.tga", targa('\2', '\0'), "Targa image data - RGB 40 x 20 x 24", "image/x-tga"},
      {"rle.tga", targa('\12', '\0'), "Targa image data - RGB - RLE 40 x 20 x 24", "image/x-tga"},
      {"mapped.tga", targa('\2', '\1'), "data", "application/octet-stream"},
      // glibc locale categories differ in one byte of their magic.
      {"LC_CTYPE", le32(0x20090720) + le32(89), "glibc locale file LC_CTYPE", "application/octet-stream"},
      {"LC_TIME", le32(0x20031117) + le32(159), "glibc locale file LC_TIME", "application/octet-stream"},
      // UTF-32 by its byte-order mark: the UTF-16 mark followed by two NULs.
      {"wide.txt", "\xff\xfe\0\0h\0\0\0i\0\0\0\n\0\0\0"s, "Unicode text, UTF-32, little-endian", "text/plain"},
      {"narrow.txt", "\xff\xfeh\0i\0\n\0"s, "Unicode text, UTF-16, little-endian text", "text/plain"},
  });
}

TEST(Families, ContentBeforeAMisleadingName) {
  const std::string payload = "#!/bin/sh\ntail -n +4 \"$0\" | tar xzf -\nexit 0\n\x1f\x8b\x08\0\0\0\0\0\0\3\xff\0"s;
  expect_kinds("misnamed", {
      // Named .json: JSON only when it parses; CSV by its rows; YAML is text.
      {"config.json", "name: corpus\nvalues:\n  - 1\n", "ASCII text", "text/plain"},
      {"table.json", "id,city,country\n1,Lyon,FR\n2,Porto,PT\n", "CSV text", "text/csv"},
      {"data.json", "{\"a\": [1, 2.5e3, true, null]}\n", "JSON text data", "application/json"},
      {"broken.json", "{\"a\": [1, 2,]}\n", "ASCII text", "text/plain"},
      // C by its #include whatever the name; .c holding no C is text.
      {"hello.txt", "#include <stdio.h>\nint main(void) { return 0; }\n", "C source, ASCII text", "text/x-c"},
      {"notes.c", "# Title\n\nSome *text* in Markdown.\n", "ASCII text", "text/plain"},
      // ... while the name still tells C++ from C.
      {"tree.cpp", "#include <vector>\nint f();\n", "C++ source, ASCII text", "text/x-c++"},
      // Mail by its headers, named as a program.
      {"message.py", "From: Ann <ann@example.org>\nSubject: Hello\n\nHello.\n", "news or mail, ASCII text",
       "message/rfc822"},
      {"trace.txt", "Received: from mx.example.org\nFrom: a@example.org\n\nx\n", "RFC 822 mail, ASCII text",
       "message/rfc822"},
      // Languages by lines only they write, where the name says nothing.
      {"Main.mp3", "import java.util.List;\n\npublic class Main {\n}\n", "Java source, ASCII text", "text/x-java"},
      {"mod", "import sys\n\n\ndef main():\n    print(sys.argv)\n", "Python script, ASCII text executable",
       "text/x-script.python"},
      {"messages", "# catalogue\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n", "GNU gettext message catalogue, ASCII text",
       "text/x-po"},
      {"app.txt", "'use strict';\nconst a = 1;\n", "JavaScript source, ASCII text", "application/javascript"},
      {"app.c", "\"use strict\";\nconst a = 1;\n", "JavaScript source, ASCII text", "application/javascript"},
      {"cut.c", "#include <", "C source, ASCII text, with no line terminators", "text/x-c"},
      // Prose with a comma in each line is no table.
      {"prose", "This is line 1, and it goes on.\nThis is line 2, and so on.\n", "ASCII text", "text/plain"},
      // A script with a binary payload is still a script.
      {"installer.txt", payload, "POSIX shell script executable (binary data)", "text/x-shellscript"},
  });
}

// With -k the content's kind comes first too, and the name's follows it.
TEST(Families, EveryKindPutsTheContentsFirst) {
  std::filesystem::create_directories(tree().path("every-kind"));
  const std::string c_txt = write_file("every-kind/hello.txt", "#include <stdio.h>\nint x;\n");
  const Outcome got = classify({"-k", "-b", c_txt});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "C source, ASCII text\\012- ASCII text\n");
}

TEST(Families, AMagicCompleteInTheBytesThereAre) {
  const std::string voc = "Creative Voice File\032"s + le16(26) + le16(0x010a);
  expect_kinds("cut-magic", {
      // PCX: 0A 05 01 is the whole magic; the sizes need the header.
      {"image.pcx", "\x0a\x05\x01\x08\0\0\0\0\x27\0"s, "PCX ver. 3.0 image data", "image/x-pcx"},
      {"two.pcx", "\x0a\x05"s, "data", "application/octet-stream"},
      // VOC's 20-byte signature, with and without its version.
      {"tone.voc", voc, "Creative Labs voice data - version 1.10", "audio/x-unknown"},
      {"short.voc", voc.substr(0, 20), "Creative Labs voice data", "audio/x-unknown"},
      {"cut.voc", voc.substr(0, 10), "ASCII text, with no line terminators", "text/plain"},
      // A Targa header cut to 10 bytes is nothing: it has no magic to be whole.
      {"image.tga", "\0\0\2\0\0\0\0\0\0\0"s, "data", "application/octet-stream"},
      // Magic of 4 bytes is enough once whole.
      {"LC_NUMERIC", le32(0x20031114), "glibc locale file LC_NUMERIC", "application/octet-stream"},
      {"cursor", "Xcur"s + le32(16), "X11 cursor", "application/octet-stream"},
      {"list.plist", "bplist00\xd1\x01"s, "Apple binary property list", "application/octet-stream"},
      // A codestream's SOC and SIZ markers, then the SIZ segment's length.
      {"part.j2k", "\xff\x4f\xff\x51\0\x2f\0\0\0\0"s, "JPEG 2000 codestream", "image/x-jp2-codestream"},
      {"part", "\xff\x4f\xff\0\0\0"s, "data", "application/octet-stream"},
  });
}

}  // namespace
}  // namespace cli_test
