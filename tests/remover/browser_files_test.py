#!/usr/bin/env python3
"""kalvent on the browsers' own files and the batch faults, run as a user
would: the program's bytes checked against this test's own reading of each
format (Chromium's checksum rule, the mozLz40 frame through liblz4 itself)."""
import ctypes
import hashlib
import html.parser
import json
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

KALVENT = os.path.abspath(sys.argv.pop(1))
FIXTURES = sys.argv.pop(1)
LZ4 = ctypes.CDLL("liblz4.so.1")


def run(*args, cwd, stdin=None, limit_files=None):
    def limit():
        if limit_files:
            resource.setrlimit(resource.RLIMIT_NOFILE, (limit_files, limit_files))
    return subprocess.run([KALVENT, *args], cwd=cwd, input=stdin, capture_output=True,
                          preexec_fn=limit)


def chromium_checksum(tree, digest):
    h = digest()
    def node(n):
        h.update(n["id"].encode())
        h.update(n["name"].encode("utf-16-le"))
        if n["type"] == "url":
            h.update(b"url")
            h.update(n["url"].encode())
        else:
            h.update(b"folder")
            for child in n.get("children", []):
                node(child)
    for root in ("bookmark_bar", "other", "synced"):
        if root in tree["roots"]:
            node(tree["roots"][root])
    return h.hexdigest()


def chromium_file():
    """A Bookmarks file written as Chromium writes it: sorted keys, three
    blanks, '<' as \\u003C."""
    def url(i, name, address):
        return {"date_added": str(13300000000000000 + i), "date_last_used": "0", "guid": "g%d" % i,
                "id": str(i), "meta_info": {"last_visited_desktop": "13300000000000009"},
                "name": name, "type": "url", "url": address}
    def folder(i, name, children):
        return {"children": children, "date_added": "13300000000000000",
                "date_modified": "13300000000000001", "guid": "f%d" % i, "id": str(i),
                "name": name, "type": "folder"}
    tree = {"checksum": "", "checksum_sha256": "", "roots": {
        "bookmark_bar": folder(1, "Bookmarks bar", [
            url(4, "Café <b>", "https://example.com/?a=1&b=<"),
            folder(5, "Inner", [url(6, "𝄞 clef", "javascript:(()=>alert('<h3>'))()")])]),
        "other": folder(2, "Other bookmarks", []),
        "synced": folder(3, "Mobile bookmarks", [url(7, "m", "https://m/")])}, "version": 1}
    tree["checksum"] = chromium_checksum(tree, hashlib.md5)
    tree["checksum_sha256"] = chromium_checksum(tree, hashlib.sha256)
    text = json.dumps(tree, indent=3, sort_keys=True, ensure_ascii=False).replace("<", "\\u003C")
    return tree, text.encode()


def firefox_file():
    def item(i, title, uri):
        return {"guid": "i%d" % i, "title": title, "index": 0, "dateAdded": 1600000000000000 + i,
                "lastModified": 1600000000000001, "id": i, "typeCode": 1,
                "type": "text/x-moz-place", "uri": uri}
    def container(i, title, root, children):
        c = {"guid": "c%d" % i, "title": title, "index": 0, "dateAdded": 1, "lastModified": 2,
             "id": i, "typeCode": 2, "type": "text/x-moz-place-container", "children": children}
        if root:
            c["root"] = root
        return c
    separator = {"guid": "s", "index": 1, "dateAdded": 5, "lastModified": 6, "id": 40,
                 "typeCode": 3, "type": "text/x-moz-place-separator"}
    tree = container(1, "", "placesRoot", [
        container(2, "menu", "bookmarksMenuFolder", [item(10, "A & B", "https://a/"), separator,
                                                     container(11, "Sub", None, [])]),
        container(3, "toolbar", "toolbarFolder", [item(12, "T", "https://t/\"q\"")]),
        container(4, "unfiled", "unfiledBookmarksFolder", [])])
    return tree, json.dumps(tree, separators=(",", ":")).encode()


def pack_mozlz4(text):
    bound = LZ4.LZ4_compressBound(len(text))
    out = ctypes.create_string_buffer(bound)
    n = LZ4.LZ4_compress_default(text, out, len(text), bound)
    return b"mozLz40\0" + len(text).to_bytes(4, "little") + out.raw[:n]


def unpack_mozlz4(frame):
    assert frame[:8] == b"mozLz40\0", frame[:8]
    length = int.from_bytes(frame[8:12], "little")
    out = ctypes.create_string_buffer(length)
    n = LZ4.LZ4_decompress_safe(frame[12:], out, len(frame) - 12, length)
    assert n == length, (n, length)
    return out.raw[:n]


def without_members(text, names):
    """The file's own text less each named member's text, the comma before it
    (or, for a first member, after it) going too."""
    pattern = b"|".join(re.escape(b'"%s"' % n.encode()) for n in names)
    value = rb'(?:"(?:[^"\\]|\\.)*"|-?\d+)'
    text = re.sub(rb',\s*(?:%s)\s*:\s*%s' % (pattern, value), b"", text)
    text = re.sub(rb'(?<=\{)(\s*)(?:%s)\s*:\s*%s\s*,\s*' % (pattern, value), rb"\1", text)
    return re.sub(rb'\{\s*(?:%s)\s*:\s*%s\s*\}' % (pattern, value), b"{}", text)


class Tree(html.parser.HTMLParser):
    """Links and folders of an HTML export as a browser's parser reads them."""
    def __init__(self):
        super().__init__()
        self.links, self.folders, self.in_h3 = [], [], False
    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.links.append(dict(attrs)["href"])
        self.in_h3 = tag == "h3"
        if tag == "h3":
            self.folders.append(("", dict(attrs)))
    def handle_data(self, data):
        if self.in_h3:
            self.folders[-1] = (self.folders[-1][0] + data, self.folders[-1][1])
    def handle_endtag(self, tag):
        self.in_h3 = False


class InFolder(unittest.TestCase):
    def setUp(self):
        self.dir_ = tempfile.TemporaryDirectory()
        self.dir = self.dir_.name
    def tearDown(self):
        self.dir_.cleanup()
    def path(self, name):
        return os.path.join(self.dir, name)
    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class BrowserFiles(InFolder):
    def test_chromium_file_loses_its_dates_only_and_its_checksums_hold(self):
        tree, text = chromium_file()
        self.write("Bookmarks", text)
        for args in (["Bookmarks", "out"], ["--in-place", "Bookmarks"]):
            self.write("Bookmarks", text)
            result = run(*args, cwd=self.dir)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(b"Chromium Bookmarks, 17 date members removed; 3 links and 3 folders in,"
                          b" 3 and 3 out", result.stderr)
            out = self.read(args[-1] if args[0] != "--in-place" else "Bookmarks")
            self.assertNotRegex(out, rb"date_|last_visited_desktop")
            self.assertEqual(out, without_members(text, ["date_added", "date_modified",
                                                         "date_last_used", "last_visited_desktop"]))
            cleaned = json.loads(out)
            self.assertEqual(cleaned["checksum"], chromium_checksum(cleaned, hashlib.md5))
            self.assertEqual(cleaned["checksum_sha256"], chromium_checksum(cleaned, hashlib.sha256))
        # --keep names a member exactly.
        self.write("Bookmarks", text)
        out = run("--keep", "date_added", "Bookmarks", "-", cwd=self.dir).stdout
        self.assertEqual(out.count(b'"date_added"'), text.count(b'"date_added"'))
        self.assertNotIn(b"date_modified", out)

    def test_a_checksum_that_does_not_hold_is_said_and_left(self):
        _, text = chromium_file()
        text = re.sub(rb'"checksum": "[0-9a-f]+"', b'"checksum": "0123"', text)
        self.write("Bookmarks", text)
        result = run("Bookmarks", "-", cwd=self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"its checksum does not hold", result.stderr)
        self.assertIn(b'"checksum": "0123"', result.stdout)

    def test_firefox_backups_plain_and_packed(self):
        tree, text = firefox_file()
        expected = without_members(text, ["dateAdded", "lastModified"])
        self.write("backup.json", text)
        result = run("backup.json", "-", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, expected)
        self.assertIn(b"2 links and 3 folders in, 2 and 3 out", result.stderr)
        # Known by content, whatever the name.
        self.write("backup.htm", pack_mozlz4(text))
        result = run("--in-place", "backup.htm", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(unpack_mozlz4(self.read("backup.htm")), expected)

    def test_to_html_reads_back_whole(self):
        for name, (tree, text), folders, links in (
                ("Bookmarks", chromium_file(), ["Bookmarks bar", "Inner", "Mobile bookmarks"],
                 ["https://example.com/?a=1&b=<", "javascript:(()=>alert('<h3>'))()", "https://m/"]),
                ("b.jsonlz4", firefox_file(), ["menu", "Sub", "toolbar"],
                 ["https://a/", 'https://t/"q"'])):
            self.write(name, pack_mozlz4(text) if name.endswith("lz4") else text)
            result = run("--to-html", name, "out.html", cwd=self.dir)
            self.assertEqual(result.returncode, 0, result.stderr)
            html_text = self.read("out.html").decode()
            self.assertTrue(html_text.startswith("<!DOCTYPE NETSCAPE-Bookmark-file-1>"))
            reader = Tree()
            reader.feed(html_text)
            self.assertEqual(reader.links, links)
            self.assertEqual([f[0] for f in reader.folders], folders)
            toolbar = [f for f in reader.folders if "personal_toolbar_folder" in f[1]]
            self.assertEqual(len(toolbar), 1)
            self.assertNotIn("ADD_DATE", html_text)

    def test_malformed_and_lying_files_write_nothing(self):
        _, text = chromium_file()
        frame = pack_mozlz4(text)
        cases = [
            ("truncated JSON", text[:100], b"at byte 100"),
            ("a bad member", b'{"roots": {"x" 1}}', b"at byte 15"),
            ("JSON of no browser", b'{"a": 1}', b"at byte 0"),
            ("frame not mozLz40", b"mozLz41\0" + frame[8:], b"at byte 6"),
            ("length that lies", frame[:8] + (len(text) + 1).to_bytes(4, "little") + frame[12:],
             b"at byte"),
            ("length far past the block", frame[:8] + b"\xff\xff\xff\x7f" + frame[12:], b"at byte 8"),
            ("damaged block", frame[:20] + b"\xff" * 8, b"at byte"),
            ("UTF-16", "\ufeff<A HREF=\"u\">".encode("utf-16-le"), b"UTF-16"),
        ]
        for name, data, where in cases:
            with self.subTest(name):
                self.write("in", data)
                self.write("old", b"old")
                for args, output in ((["in", "new"], "new"), (["in", "old"], "old"),
                                     (["in", "-"], None), (["--in-place", "in"], "in")):
                    result = run(*args, cwd=self.dir)
                    self.assertEqual(result.returncode, 2, args)
                    self.assertIn(b"kalvent: in: ", result.stderr)
                    self.assertIn(where, result.stderr)
                    self.assertEqual(result.stdout, b"")
                self.assertFalse(os.path.exists(self.path("new")))
                self.assertEqual(self.read("old"), b"old")
                self.assertEqual(self.read("in"), data)


class BatchFaults(InFolder):
    def test_names_are_host_paths_exactly(self):
        page = b'<DT><A HREF="u" ADD_DATE="1">a</A>\n'
        cases = [  # files there, the output named, the file that must be new
            (["bookmarks.html"], "Bookmarks.html"),
            (["notes.htm"], "NOTES.HTM"),
            (["report.txt"], "REPORT.TXT"),
            (["my long notes file.htm"], "MYLONG~1.HTM"),
            (["mixed.HTM", "Mixed.htm", "MiXeD.Htm"], "MIXED.htm"),
        ]
        for present, output in cases:
            with self.subTest(output):
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                for name in present:
                    self.write(name, b"keep me")
                self.write("in.src", page)
                result = run(present[0] if output == "Bookmarks.html" else "in.src", output,
                             cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                for name in present:
                    self.assertEqual(self.read(name), b"keep me", name)
                self.assertIn(output, os.listdir(self.dir))
        # An output that is the input itself is cleaned through a staged copy.
        self.write("same.htm", page)
        os.link(self.path("same.htm"), self.path("other.htm"))
        self.assertEqual(run("same.htm", "./same.htm", cwd=self.dir).returncode, 0)
        self.assertEqual(self.read("same.htm"), b'<DT><A HREF="u">a</A>\n')

    def test_bookmarklets_are_cleaned_and_keep_their_code(self):
        cases = [
            ('<A HREF="javascript:(()=>alert(1))()" ADD_DATE="1">', '<A HREF="javascript:(()=>alert(1))()">'),
            ("<A HREF=\"javascript:w('<h3 class=x>Hi</h3>')\" ADD_DATE=\"1\">",
             "<A HREF=\"javascript:w('<h3 class=x>Hi</h3>')\">"),
            ('<A HREF="javascript:a<b" ADD_DATE="x">', '<A HREF="javascript:a<b">'),
            ('<A HREF="unclosed ADD_DATE=1>\n', '<A HREF="unclosed ADD_DATE=1>\n'),
        ]
        for before, after in cases:
            with self.subTest(before):
                for option in ([], ["--dates-only"]):
                    result = run(*option, "-", "-", cwd=self.dir,
                                 stdin=(before + "<H3 ADD_DATE=\"2\">F</H3>").encode())
                    self.assertEqual(result.stdout.decode(), after + "<H3>F</H3>")

    def test_kept_attributes_read_as_a_browser_reads_them(self):
        cases = [
            ("a stray quote leaves the next link its address",
             '<DT><A HREF="\n<DT><A HREF="http://u/" ADD_DATE="1" TAGS="t">T</A>\n',
             '<DT><A HREF="\n<DT><A HREF="http://u/" TAGS="t">T</A>\n'),
            ('="" where a name starts is a name',
             '<A HREF="u" =">Title</A>\n<H3 ADD_DATE="1" TAGS="x">Folder</H3>\n',
             '<A HREF="u">Title</A>\n<H3 TAGS="x">Folder</H3>\n'),
        ]
        for name, before, after in cases:
            with self.subTest(name):
                self.write("in.htm", before.encode())
                self.assertEqual(run("--keep", "TAGS", "in.htm", "once.htm", cwd=self.dir).returncode, 0)
                self.assertEqual(self.read("once.htm").decode(), after)
                run("--keep", "TAGS", "once.htm", "twice.htm", cwd=self.dir)
                self.assertEqual(self.read("twice.htm").decode(), after, "a second run")
        # --dates-only keeps the other attributes, each with the blanks before
        # it, and drops the blanks before '>' (as the man page says).
        self.write("in.htm", b'<H3 ADD_DATE="1" PERSONAL_TOOLBAR_FOLDER="true" >F</H3>')
        self.assertEqual(run("--dates-only", "in.htm", "-", cwd=self.dir).stdout,
                         b'<H3 PERSONAL_TOOLBAR_FOLDER="true">F</H3>')

    def test_link_loops_and_standard_output_by_name(self):
        os.symlink("b", self.path("a"))
        os.symlink("a", self.path("b"))
        result = run("a", "out", cwd=self.dir)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"Too many levels of symbolic links", result.stderr)
        self.write("in.htm", b'<A HREF="u" ADD_DATE="1">')
        piped = subprocess.run(f"'{KALVENT}' in.htm /dev/stdout | cat", shell=True, cwd=self.dir,
                               capture_output=True)
        self.assertEqual(piped.stdout, b'<A HREF="u">', piped.stderr)

    def test_in_place_within_a_low_file_limit(self):
        names = ["f%03d.htm" % i for i in range(300)]
        for name in names:
            self.write(name, b'<A HREF="u" ADD_DATE="1">')
        result = run("--quiet", "--in-place", *names, cwd=self.dir, limit_files=20)
        self.assertEqual(result.returncode, 0, result.stderr[:300])
        for name in names:
            self.assertEqual(self.read(name), b'<A HREF="u">')
        self.assertEqual(sorted(os.listdir(self.dir)), names)

    def test_in_place_keeps_extended_attributes(self):
        self.write("x.htm", b'<A HREF="u" ADD_DATE="1">')
        try:
            os.setxattr(self.path("x.htm"), "user.kalvent", b"kept")
        except OSError:
            self.skipTest("no user xattrs here")
        self.assertEqual(run("--in-place", "x.htm", cwd=self.dir).returncode, 0)
        self.assertEqual(os.getxattr(self.path("x.htm"), "user.kalvent"), b"kept")

    def test_in_place_keeps_acl_entries(self):
        # A small file is cleaned among others in memory, a large one as a stream.
        link = b'<DT><A HREF="u" ADD_DATE="1">A</A>\n'
        for name, data in (("small.htm", link), ("large.htm", link * 20000)):
            with self.subTest(name):
                self.write(name, data)
                subprocess.run(["setfacl", "-m", "u:nobody:r,g:nogroup:rw", self.path(name)],
                               check=True)
                before = subprocess.run(["getfacl", "-c", "-p", self.path(name)], check=True,
                                        capture_output=True).stdout
                self.assertIn(b"user:nobody:r--", before)
                result = run("--quiet", "--in-place", name, cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn(b"ADD_DATE", self.read(name))
                after = subprocess.run(["getfacl", "-c", "-p", self.path(name)], check=True,
                                       capture_output=True).stdout
                self.assertEqual(after, before)

    def test_a_signal_during_in_place_leaves_no_staging_file(self):
        # Long names make the counts overflow the stderr pipe long before the
        # last file, so the program is still at work when the signal comes
        # however fast it runs: it waits for the pipe, which is drained only
        # after the signal is sent.
        dirty = b'<A HREF="u" ADD_DATE="1">'
        names = ["%04d" % i + "x" * 150 + ".htm" for i in range(1500)]
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal_number.name):
                for name in names:
                    self.write(name, dirty)
                program = subprocess.Popen([KALVENT, "--in-place", *names], cwd=self.dir,
                                           stderr=subprocess.PIPE)
                self.assertIn(b"cleaned 1 link tag", program.stderr.readline())
                program.send_signal(signal_number)
                told = program.communicate()[1]
                self.assertEqual(program.returncode, -signal_number)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(names))
                # Each file is whole, old or new; those after the stop are untouched.
                contents = [self.read(name) for name in names]
                self.assertTrue(set(contents) <= {dirty, b'<A HREF="u">'})
                self.assertIn(dirty, contents)
                cleaned = contents.count(b'<A HREF="u">')
                self.assertEqual(contents[:cleaned], [b'<A HREF="u">'] * cleaned)
                self.assertEqual(told.count(b"\n") + 1, cleaned)


class RealExports(unittest.TestCase):
    def test_counts_of_the_real_exports(self):
        for name in sorted(os.listdir(FIXTURES)):
            if not name.endswith((".htm", ".html")):
                continue
            with self.subTest(name):
                path = os.path.join(FIXTURES, name)
                result = subprocess.run([KALVENT, path, "-"], capture_output=True)
                data = open(path, "rb").read()
                links = len(re.findall(rb"<a href", data, re.I))
                folders = len(re.findall(rb"<h3", data, re.I))
                def counted(n, thing):
                    return b"%d %s%s" % (n, thing, b"" if n == 1 else b"s")
                self.assertIn(b"; %s and %s in, %d and %d out\n"
                              % (counted(links, b"link"), counted(folders, b"folder"), links,
                                 folders), result.stderr)


if __name__ == "__main__":
    unittest.main()
