#!/usr/bin/env python3
"""Writes a cover package index for a folder of packages, so that a web server can offer them.

    scripts/make-cover-index.py [covers-folder] [index-file]

The covers folder defaults to demo/covers and the index to index.json inside it. Each sub-folder
is a package; its package.json, where present, gives the name and the order of the pictures.
Picture addresses are relative to the index, so the folder can be served as it is:

    scripts/make-cover-index.py
    (cd demo/covers && python3 -m http.server 8000)
    avatarkit-demo --covers-index http://localhost:8000/index.json

A package's version is taken from its pictures' hashes: changing a picture changes the version,
which makes clients fetch the package anew.
"""

import hashlib
import json
import os
import re
import sys

PICTURE_SUFFIXES = {".png", ".jpg", ".jpeg", ".bmp", ".webp"}


def natural_key(name):
    return [int(part) if part.isdigit() else part.lower() for part in re.split(r"(\d+)", name)]


def package_entry(folder, name, index_dir):
    manifest = {}
    manifest_path = os.path.join(folder, "package.json")
    if os.path.isfile(manifest_path):
        with open(manifest_path, encoding="utf-8") as file:
            manifest = json.load(file)
    pictures = manifest.get("images")
    if not isinstance(pictures, list):
        pictures = sorted(
            (entry for entry in os.listdir(folder)
             if os.path.splitext(entry)[1].lower() in PICTURE_SUFFIXES and not entry.startswith(".")),
            key=natural_key)
    images = []
    for picture in pictures:
        path = os.path.join(folder, picture)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as file:
            data = file.read()
        images.append({
            "url": os.path.relpath(path, index_dir).replace(os.sep, "/"),
            "sha256": hashlib.sha256(data).hexdigest(),
            "size": len(data),
        })
    version = hashlib.sha256("".join(image["sha256"] for image in images).encode()).hexdigest()[:12]
    return {"id": name, "name": manifest.get("name") or name, "version": version, "images": images}


def main(arguments):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    covers = os.path.abspath(arguments[0]) if arguments else os.path.join(root, "demo", "covers")
    index_file = os.path.abspath(arguments[1]) if len(arguments) > 1 else os.path.join(covers, "index.json")
    if not os.path.isdir(covers):
        sys.exit(f"make-cover-index: no folder {covers}")
    index_dir = os.path.dirname(index_file)
    packages = []
    for name in sorted(os.listdir(covers), key=natural_key):
        folder = os.path.join(covers, name)
        if name.startswith(".") or not os.path.isdir(folder):
            continue
        package = package_entry(folder, name, index_dir)
        if package["images"]:
            packages.append(package)
    with open(index_file, "w", encoding="utf-8") as file:
        json.dump({"packages": packages}, file, indent=2)
        file.write("\n")
    print(f"{index_file}: {len(packages)} packages, "
          f"{sum(len(package['images']) for package in packages)} pictures")


if __name__ == "__main__":
    main(sys.argv[1:])
