"""Prints "role|name" for every accessible object of one application, as a screen
reader reaches them through AT-SPI.   accessible_names.py APPLICATION"""
import sys

import pyatspi


def walk(node, depth, out):
    if node is None or depth > 12:
        return
    try:
        out.append(f"{node.getRoleName()}|{node.name}")
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # an object that went away meanwhile
        return
    for child in children:
        walk(child, depth + 1, out)


def main():
    out = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == sys.argv[1]:
            walk(app, 0, out)
    print("\n".join(out))


main()
