#!/usr/bin/env python3
"""Writes examples/play-first-stage.txt from the sample content: a fresh start
through the menus to stage 1 of bloc 1 (level 0, grid 1), every letter typed
on the on-screen keyboard, the win panel, then the stage list's count-up and
unlock. Run from the repository root after the sample content changes."""
import json
import pathlib

root = pathlib.Path(__file__).resolve().parent.parent
content = json.loads((root / "assets/sample/chabakaData.json").read_text(encoding="utf-8"))
grid = content["level"][0]["chabaka"][1]

# Cell index -> letter, from each answer and the cells it runs through.
letters = {}
for cells, answer in zip(grid["CareauxToUse"], grid["Answer"]):
    for cell, letter in zip((int(c) for c in cells.split()), answer.replace(" ", "")):
        letters[cell] = letter

head = """# Plays the first stage of bloc 1 from a fresh start, headless:
#   build/chabaka --data-dir /tmp/chabaka-play --script examples/play-first-stage.txt
# Account screen, loader, main menu, bloc choice, stage list, then every
# letter typed on the on-screen keyboard (tap a letter cell, tap its key),
# the win panel, and back to the stage list for the count-up and the unlock.
# Written by examples/make-play-script.py from the sample content.
wait 0.5
tap Canvas/Account/Play
# The loader works in real time: wait for it, however long the machine takes.
wait-active 120 Game/Menu/Buttons/Play
wait 1
expect-active Game/Menu/Buttons/Play
shot docs/play-menu.png
tap Game/Menu/Buttons/Play
wait 2
shot docs/play-blocs.png
tap Game/Blocs/View/Content/Bloc1
wait 2
shot docs/play-stages.png
tap Game/Stages/View/Content/Stage1
wait 5
expect-active Game/GridScreen/Grid/View/GridArea/#0
"""
steps = []
for n, cell in enumerate(sorted(letters)):
    # "#N" is the N-th child: grid cells are named after their template.
    steps += [f"tap Game/GridScreen/Grid/View/GridArea/#{cell}", "wait 0.1"]
    if n == 0:
        steps.append("shot docs/play-typing.png")
    steps += [f"tap Game/GridScreen/Grid/Clavier/Key_{letters[cell]}", "wait 0.2"]
tail = """wait 6
expect-active Game/GridScreen/Grid/WinPanel/BackPanel/Next
shot docs/play-win.png
tap Game/GridScreen/Grid/WinPanel/BackPanel/Next
wait 1
expect-active Game/Stages/View/Content/Stage1
shot docs/play-countup.png
wait 3
shot docs/play-unlocked.png
"""
out = root / "examples/play-first-stage.txt"
out.write_text(head + "\n".join(steps) + "\n" + tail, encoding="utf-8")
print(f"wrote {out} ({len(letters)} letters)")
