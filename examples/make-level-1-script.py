#!/usr/bin/env python3
"""Writes examples/finish-level-1.txt and the progress it starts from
(examples/finish-level-1/CharactersSaved.json: grids 1 to 99 of level 1 solved)
from the sample content: the script opens the last stage of level 1 from the
stage list, types every letter on the on-screen keyboard, watches the count-up,
goes back to the levels, where level 2 is now open, and opens it. Run from the
repository root after the sample content changes."""
import json
import pathlib

root = pathlib.Path(__file__).resolve().parent.parent
content = json.loads((root / "assets/sample/chabakaData.json").read_text(encoding="utf-8"))
template = json.loads((root / "assets/progress/template.json").read_text(encoding="utf-8"))
NO_LETTER = {"A", "B", "C", "QNA", "QNB", "QNAA", "QNBB", "KK", "kk", "s", "S", "s2", "S2"}
level = content["level"][0]["chabaka"]
last = len(level) - 1  # the last stage of the list (grid 0 has none)


def letters_of(grid):
    """Cell index -> letter, from each answer and the cells it runs through."""
    out = {}
    for cells, answer in zip(grid["CareauxToUse"], grid["Answer"]):
        for cell, letter in zip((int(c) for c in cells.split()), answer.replace(" ", "")):
            out[cell] = letter
    return out


# Grids 1 .. last-1 solved, as a player who got there would have them.
infos = template["levelInfos"][0]["chabakaInfos"]
for g in range(1, last):
    grid = level[g]
    cells = letters_of(grid)
    saved = [cells.get(i, "") for i, code in enumerate(grid["TypeCareau"]) if code not in NO_LETTER]
    infos[g] = {"CharactersSaved": saved, "TotalCharacters": len(saved),
                "TotalCorrectCharacters": sum(1 for s in saved if s)}
data = root / "examples/finish-level-1"
data.mkdir(exist_ok=True)
(data / "CharactersSaved.json").write_text(
    json.dumps(template, ensure_ascii=False, separators=(",", ":")), encoding="utf-8")

# The first three-clue cell of the grid (else two-clue), for reading a clue in full.
codes = level[last]["TypeCareau"]
three = next((i for i, code in enumerate(codes) if code == "C"),
             next(i for i, code in enumerate(codes) if code == "B"))

head = f"""# Finishes level 1 through its stage list and opens level 2, headless:
#   mkdir -p /tmp/chabaka-level && cp examples/finish-level-1/* /tmp/chabaka-level/
#   build/chabaka --data-dir /tmp/chabaka-level --script examples/finish-level-1.txt
# It starts from a progress with stages 1 to {last - 1} solved; the list scrolls to
# stage {last}, a long clue is read in full, every letter is typed on the
# on-screen keyboard, the count-up fills the level, the level list opens
# level 2, and Escape goes back to the levels, scrolled down to level 7.
# Written by examples/make-level-1-script.py from the sample content.
wait 0.5
tap Canvas/Account/Play
# The loader works in real time: wait for it, however long the machine takes.
wait-active 120 Game/Menu/Buttons/Play
wait 1
expect-active Game/Menu/Buttons/Play
shot docs/menu.png
tap Game/Menu/Buttons/Play
wait 2
tap Game/Blocs/View/Content/Bloc1
wait 2.5
expect-text Game/Stages/View/Content/Stage{last - 1}/Points 100%
tap Game/Stages/View/Content/Stage{last}
wait 5
expect-active Game/GridScreen/Grid/View/GridArea/#0
# A long clue in a three-clue cell: touched, it shows in full over the keyboard.
tap Game/GridScreen/Grid/View/GridArea/#{three}/upAded/Text
wait 0.3
expect-active Game/GridScreen/Grid/ClueLine
shot docs/grid-long-clue.png
key Escape
wait 0.2
"""
steps = []
cells = letters_of(level[last])
for n, cell in enumerate(sorted(cells)):
    # "#N" is the N-th child: grid cells are named after their template.
    steps += [f"tap Game/GridScreen/Grid/View/GridArea/#{cell}", "wait 0.1"]
    steps += [f"tap Game/GridScreen/Grid/Clavier/Key_{cells[cell]}", "wait 0.2"]
tail = f"""wait 6
expect-active Game/GridScreen/Grid/WinPanel/BackPanel/Next
tap Game/GridScreen/Grid/WinPanel/BackPanel/Next
wait 1
expect-active Game/Stages/View/Content/Stage{last}
wait 6
expect-text Game/Stages/View/Content/Stage{last}/Points 100%
# The advert of leaving the grid came once the count-up was over: close it.
expect-active HouseAds/FullScreen
tap HouseAds/FullScreen/Close
wait 0.5
tap Game/Stages/TopBar/Back
wait 6
shot docs/levels.png
expect-text Game/Blocs/View/Content/Bloc1/Conter "100 %"
tap Game/Blocs/View/Content/Bloc2
wait 2
expect-active Game/Stages/View/Content/Stage1
shot docs/level-2.png
key Escape
wait 3
scroll Game/Blocs/View 12
wait 0.5
shot docs/levels-scrolled.png
"""
out = root / "examples/finish-level-1.txt"
out.write_text(head + "\n".join(steps) + "\n" + tail, encoding="utf-8")
print(f"wrote {out} ({len(cells)} letters) and {data / 'CharactersSaved.json'}")
