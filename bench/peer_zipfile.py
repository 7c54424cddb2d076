# SPDX-License-Identifier: MIT
"""The peer a user might write in Python: rewrites SOURCE as TARGET with every
entry's external attributes set to a regular file, rwxr-xr-x."""

import sys
import zipfile

source, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w") as zout:
    zout.comment = zin.comment
    for info in zin.infolist():
        info.external_attr = 0o100755 << 16
        zout.writestr(info, zin.read(info))
