"""The client's identity (product name, version, application identifier) as the build wrote it:
identity.json in the build folder, next to the built program. The tests compare what the client
shows against it, so a new version needs no test edits."""

import json
import os

FILE_NAME = "identity.json"


def path_beside(executable):
    return os.path.join(os.path.dirname(os.path.abspath(executable)), FILE_NAME)


def load(path):
    try:
        with open(path, encoding="utf-8") as source:
            identity = json.load(source)
    except (OSError, ValueError) as error:
        raise SystemExit(f"cannot read the build's identity {path}: {error} "
                         "(pass --identity BUILD/identity.json)") from error
    for key in ("product_name", "version", "app_id"):
        if not isinstance(identity.get(key), str) or not identity[key]:
            raise SystemExit(f"{path}: no {key!r}")
    return identity
