#!/usr/bin/python3
"""Writes the Windows zip: miaid.exe, LICENSE, README.txt and THIRD-PARTY.txt, the same bytes
for the same files.

Every entry carries the time SOURCE_DATE_EPOCH (zip keeps two-second steps, no time zone), the
same permissions and the same compression, in a fixed order. README.txt is made from
docs/windows-readme.txt with the version filled in and Windows line ends. THIRD-PARTY.txt holds
the notices of the mingw-w64 run time that the static miaid.exe carries (its C run time and
winpthreads, under ZPL-2.1, Expat and BSD terms that ask for their notices in binary copies),
from the copyright file of the Debian package it came from. libstdc++ and libgcc are in it
under the GCC Runtime Library Exception, which asks for no notice.

usage: windows_zip.py OUT.zip --exe miaid.exe --source-dir DIR --version V [--runtime-copyright F]
"""

import argparse
import os
import sys
import time
import zipfile


THIRD_PARTY_HEADER = """miaid.exe is linked statically: it carries parts of the run time of the
mingw-w64 tool chain it was built with, its C run time and winpthreads. Their
copyright notices and licences follow, as the mingw-w64 package of Debian
lists them. The C++ library (libstdc++) and libgcc are also in it, under the
GCC Runtime Library Exception, which asks for no notice.

""" + "=" * 72 + "\n\n"


def entry(name, when):
    info = zipfile.ZipInfo(name, date_time=when)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3  # Unix, so that the permissions below are read
    info.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
    return info


def windows_text(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--runtime-copyright",
                        default="/usr/share/doc/mingw-w64-common/copyright")
    args = parser.parse_args()
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    # Zip times start in 1980.
    when = time.gmtime(max(epoch, 315532800))[:6]

    readme_path = os.path.join(args.source_dir, "docs", "windows-readme.txt")
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read().replace("@VERSION@", args.version)
    with open(os.path.join(args.source_dir, "LICENSE"), encoding="utf-8") as f:
        licence = f.read()
    with open(args.exe, "rb") as f:
        exe = f.read()
    with open(args.runtime_copyright, encoding="utf-8") as f:
        third_party = THIRD_PARTY_HEADER + f.read()

    partial = args.out + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in (("miaid.exe", exe), ("LICENSE", windows_text(licence)),
                           ("README.txt", windows_text(readme)),
                           ("THIRD-PARTY.txt", windows_text(third_party))):
            archive.writestr(entry(name, when), data, compresslevel=9)
    os.replace(partial, args.out)
    print(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
