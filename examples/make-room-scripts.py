#!/usr/bin/env python3
"""Writes the two players' scripts of the room race (examples/room-alice.txt,
examples/room-bob.txt) and the race's content, examples/room-content.json:
one level of the first three grids of the sample content's level 0, so that
every room draws grid 1 (a room never draws grid 0 nor the last grid of the
last level) and the scripts know its answers. Run from the repository root
after the sample content changes; examples/room-race.sh plays them."""
import json
import pathlib

root = pathlib.Path(__file__).resolve().parent.parent
content = json.loads((root / "assets/sample/chabakaData.json").read_text(encoding="utf-8"))
grids = content["level"][0]["chabaka"][:3]
(root / "examples/room-content.json").write_text(
    json.dumps({"level": [{"chabaka": grids}]}, ensure_ascii=False), encoding="utf-8")

grid = grids[1]
letters = {}
for cells, answer in zip(grid["CareauxToUse"], grid["Answer"]):
    for cell, letter in zip((int(c) for c in cells.split()), answer.replace(" ", "")):
        letters[cell] = letter
order = sorted(letters)


def typing(cells, pause="0.2"):
    steps = []
    for cell in cells:
        steps += [f"tap Game/GridScreen/Grid/View/GridArea/#{cell}", "wait 0.1",
                  f"tap Game/GridScreen/Grid/Clavier/Key_{letters[cell]}", f"wait {pause}"]
    return steps


def start(name):
    return f"""wait 0.5
tap Canvas/Account/Rename
tap Canvas/Account/RenamePanel/Card/Name
type {name}
tap Canvas/Account/RenamePanel/Card/Confirm
wait 0.5
tap Canvas/Account/Play
wait-active 120 Game/Menu/Buttons/Online
tap Game/Menu/Buttons/Online
wait-active 10 Game/Lobby/Create/RoomName
"""


menu = "Game/GridScreen/Grid/TopBar/SettingMenuOnline"
rows = "Game/GridScreen/Grid/ScorePanel/Rows"
chat = "Game/GridScreen/Grid/ChatPanel"


def say(text):
    """Typed on the physical keyboard (the system's text input)."""
    return [f"tap {chat}/Input/Field", f'type "{text}"', "wait 0.3", f"tap {chat}/Input/Send"]


def say_with_keys(text):
    """Typed on the chat's on-screen keyboard."""
    keys = [f"tap {chat}/Keyboard/Arabic/" + ("Space" if c == " " else f"Key_{c}") for c in text]
    return keys + ["wait 0.3", f"tap {chat}/Input/Send"]

alice = ["# Alice creates the room \"Race\", waits for Bob, greets him in the chat,",
         "# fills a few answers and loses the race; she replays the new game Bob starts.",
         "# Written by examples/make-room-scripts.py; examples/room-race.sh runs it.",
         start("سارة العلي").rstrip(),
         "tap Game/Lobby/Create/RoomName", "type race", "tap Game/Lobby/Create/CreateButton",
         f"wait-active 30 {menu}/Scores", "wait 1",
         # The scoreboard shows Bob's row once he is in.
         f"tap {menu}/Scores", f"wait-active 120 {rows}/#1", f"tap {menu}/Scores",
         # A word in the chat before the race; Bob's answer shows beside hers.
         f"tap {menu}/Chat"] + say("مرحبا يوسف، بالتوفيق!") + [
         f"wait-active 60 {chat}/View/Content/OtherBubble", "wait 1",
         "shot docs/room-chat.png", f"tap {menu}/Chat"]
alice += typing(order[:8], "0.3")
# The scoreboard closes before the grid takes taps again.
alice += [f"tap {menu}/Scores", "wait 1.5", "shot docs/room-race.png", f"tap {menu}/Scores",
          "wait 0.5"]
alice += typing(order[8:12], "0.4")
alice += ["wait-active 180 Game/GridScreen/Grid/LoserPanel", "wait 4",
          "shot docs/room-loser.png",
          "wait-active 120 Game/GridScreen/Grid/LoserPanel/BackPanel/Replay", "wait 0.5",
          "shot docs/room-replay.png",
          "tap Game/GridScreen/Grid/LoserPanel/BackPanel/Replay",
          f"wait-active 30 {menu}/Scores", "wait 1"]

bob = ["# Bob joins Alice's room from the lobby, answers her in the chat and fills",
       "# the whole grid first: he wins, and starts a new game.",
       "# Written by examples/make-room-scripts.py; examples/room-race.sh runs it.",
       start("يوسف أحمد").rstrip(),
       "wait-active 120 Game/Lobby/View/Content/Room/Join", "wait 0.5",
       "shot docs/room-lobby.png",
       "tap Game/Lobby/View/Content/Room/Join",
       f"wait-active 30 {menu}/Scores", "wait 2.5",
       # Alice's message raises the badge on the closed chat.
       f"wait-active 120 {menu}/Chat/Signe", "wait 3", "shot docs/room-badge.png",
       f"tap {menu}/Chat"] + say_with_keys("شكرا سارة، لنبدأ 321") + [
       f"wait-active 30 {chat}/View/Content/MyBubble", "wait 1.5", f"tap {menu}/Chat", "wait 1"]
bob += typing(order, "0.5")
bob += ["wait-active 30 Game/GridScreen/Grid/WinPanel", "wait 7", "shot docs/room-winner.png",
        "wait-active 10 Game/GridScreen/Grid/WinPanel/BackPanel/Reset",
        "tap Game/GridScreen/Grid/WinPanel/BackPanel/Reset",
        "wait-active 30 Game/GridScreen/Grid/WinPanel/BackPanel/Replay",
        "tap Game/GridScreen/Grid/WinPanel/BackPanel/Replay",
        f"wait-active 30 {menu}/Scores",
        # Stay until Alice is back in the new game.
        "wait 8"]

for name, steps in (("alice", alice), ("bob", bob)):
    out = root / f"examples/room-{name}.txt"
    out.write_text("\n".join(steps) + "\n", encoding="utf-8")
    print(f"wrote {out}")
