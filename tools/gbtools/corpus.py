"""The evaluation texts: Debian's debian-reference and maint-guide, written by people in each
script.  They are measured against, never learned from.

    apt-get install -y debian-reference-zh-cn debian-reference-zh-tw \\
        maint-guide-zh-cn maint-guide-zh-tw
"""

import glob
import gzip
import html
import re

# The plain-text manuals, by the code their script is written in.
SOURCES = {
    "GB2312": [
        "/usr/share/debian-reference/debian-reference.zh-cn.txt.gz",
        "/usr/share/doc/maint-guide-zh-cn/maint-guide.zh-cn.txt.gz",
    ],
    "Big5": [
        "/usr/share/debian-reference/debian-reference.zh-tw.txt.gz",
        "/usr/share/doc/maint-guide-zh-tw/maint-guide.zh-tw.txt.gz",
    ],
}
# The same manuals as HTML pages.
HTML_SOURCES = {
    "Big5": ["/usr/share/debian-reference/*.zh-tw.html",
             "/usr/share/doc/maint-guide-zh-tw/html/*.zh-tw.html"],
    "GB2312": ["/usr/share/debian-reference/*.zh-cn.html",
               "/usr/share/doc/maint-guide-zh-cn/html/*.zh-cn.html"],
}
CODECS = {"GB2312": "gb2312", "Big5": "cp950"}


def read_text(path):
    """The text of one plain-text manual, its entities resolved."""
    with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
        text = f.read()
    return html.unescape(text)


def read_html(patterns):
    """The text of the HTML pages that match the patterns: tags, scripts, styles and comments
    stripped, the entities resolved."""
    parts = []
    for pattern in patterns:
        for path in sorted(glob.glob(pattern)):
            with open(path, encoding="utf-8", errors="replace") as f:
                page = f.read()
            page = re.sub(r"(?is)<(script|style)\b.*?</\1\s*>", " ", page)
            page = re.sub(r"(?s)<!--.*?-->", " ", page)
            parts.append(html.unescape(re.sub(r"(?s)<[^>]*>", " ", page)))
    return "\n".join(parts)
