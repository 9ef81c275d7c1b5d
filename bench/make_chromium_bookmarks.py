#!/usr/bin/env python3
"""Writes a Chromium Bookmarks file of about SIZE MB as Chromium writes it
(sorted keys, three blanks, '<' as \\u003C), nested folders of links with
their dates and meta_info, and a checksum that holds."""
import hashlib
import json
import random
import sys


def checksum(roots, digest):
    h = digest()
    def node(n):
        h.update(n["id"].encode())
        h.update(n["name"].encode("utf-16-le"))
        if n["type"] == "url":
            h.update(b"url")
            h.update(n["url"].encode())
        else:
            h.update(b"folder")
            for child in n["children"]:
                node(child)
    for root in ("bookmark_bar", "other", "synced"):
        node(roots[root])
    return h.hexdigest()


def main() -> None:
    size = int(sys.argv[1]) * 1000 * 1000
    rng = random.Random(17)
    ids = iter(range(1, 1 << 40))
    def date():
        return str(13300000000000000 + rng.randrange(10 ** 14))
    def folder(name):
        return {"children": [], "date_added": date(), "date_last_used": "0",
                "date_modified": date(), "guid": "%032x" % rng.getrandbits(128),
                "id": str(next(ids)), "name": name, "type": "folder"}
    roots = {"bookmark_bar": folder("Bookmarks bar"), "other": folder("Other bookmarks"),
             "synced": folder("Mobile bookmarks")}
    # Each link is about 750 bytes written out, its indent included.
    stack = [roots["bookmark_bar"]]
    for n in range(size // 750):
        if rng.random() < 0.04 and len(stack) < 6:
            child = folder("Folder %d" % n)
            stack[-1]["children"].append(child)
            stack.append(child)
        elif rng.random() < 0.03 and len(stack) > 1:
            stack.pop()
        link = {"date_added": date(), "date_last_used": date(), "guid": "%032x" % rng.getrandbits(128),
                "id": str(next(ids)), "meta_info": {"last_visited_desktop": date()},
                "name": "Page number %d <b>" % n, "type": "url",
                "url": "https://site%d.example/page/%d?q=%d" % (n % 997, n, rng.randrange(10 ** 6))}
        stack[-1]["children"].append(link)
    tree = {"checksum": checksum(roots, hashlib.md5), "roots": roots, "version": 1}
    text = json.dumps(tree, indent=3, sort_keys=True, ensure_ascii=False).replace("<", "\\u003C")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
