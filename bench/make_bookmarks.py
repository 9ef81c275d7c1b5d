#!/usr/bin/env python3
"""Writes a browser-style bookmark export of about SIZE MiB: nested folders,
links with ADD_DATE, LAST_MODIFIED and ICON_URI, some with ICON data of 1 to
8 KB, as Firefox writes them."""
import base64
import random
import sys


def main() -> None:
    size = int(sys.argv[1]) * 1024 * 1024
    path = sys.argv[2]
    rng = random.Random(17)
    icon_pool = [base64.b64encode(rng.randbytes(n)).decode() for n in (800, 1500, 3000, 6000)]
    out = [
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n",
        '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">\n',
        "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n\n<DL><p>\n",
    ]
    written = sum(map(len, out))
    depth = 1
    n = 0
    while written < size:
        n += 1
        date = 1500000000 + rng.randrange(200000000)
        r = rng.random()
        if r < 0.04 and depth < 6:
            line = (f'{"    " * depth}<DT><H3 ADD_DATE="{date}" LAST_MODIFIED="{date + 7}">'
                    f"Folder {n}</H3>\n{'    ' * depth}<DL><p>\n")
            depth += 1
        elif r < 0.07 and depth > 1:
            depth -= 1
            line = f"{'    ' * depth}</DL><p>\n"
        else:
            icon = ""
            if rng.random() < 0.3:
                icon = f' ICON_URI="https://site{n % 977}.example/favicon.ico"'
            if rng.random() < 0.05:
                icon += f' ICON="data:image/png;base64,{rng.choice(icon_pool)}"'
            line = (f'{"    " * depth}<DT><A HREF="https://site{n % 977}.example/page/{n}?q={rng.randrange(10**6)}" '
                    f'ADD_DATE="{date}" LAST_MODIFIED="{date + 3}"{icon}>Page number {n}</A>\n')
        out.append(line)
        written += len(line)
    while depth > 0:
        depth -= 1
        out.append(f"{'    ' * depth}</DL><p>\n")
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
