/*
 * Turns the keys under the lobby node into a scrolling list of room tiles. The database listeners
 * only push events into a shared mailbox; Update drains it, edits RoomsName and starts one Loader
 * for a batch that changed the list. Loader starts a coroutine that reads the rooms' records into
 * slots kept in the order of the names, and buildTiles makes tiles for the window in view. A
 * reload whose generation is no longer the newest drops its results. GetRanking or stopFollowing
 * runs at every Update, so both do nothing when their work is already done.
 */
#include "online/LoobyManager.h"

#include "core/Persistent.h"
#include "online/CurrentRoom.h"
#include "online/OnlineLinks.h"
#include "online/RoomRecords.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>

namespace chabaka::online {

// Shared by the coroutine and its read callbacks. The mutex guards slots and withoutGame. `done`
// counts the reads that ended in any way, and is raised after the result is stored, so reaching
// the count means the results are in.
struct LoobyManager::Reload {
    std::uint64_t generation = 0;
    std::vector<std::optional<Room>> slots;
    std::vector<std::string> withoutGame;
    std::mutex mutex;
    std::atomic<std::size_t> done{0};
};

void LoobyManager::OnEnable() {
    if (Persistent* p = stateOr(persistent))
        p->loobyManager = this;
    if (shown())
        GetRanking();
}

void LoobyManager::OnDisable() {
    stopFollowing();
}

void LoobyManager::OnDestroy() {
    stopFollowing();
    // Cleared only while it still points here: another manager may have registered itself in its
    // own OnEnable since.
    if (Persistent* p = stateOr(persistent); p && p->loobyManager == this)
        p->loobyManager = nullptr;
}

bool LoobyManager::shown() const {
    return !panel || panel->activeInHierarchy();
}

void LoobyManager::stopFollowing() {
    if (m_removed)
        m_lobby.removeListener(m_removed);
    if (m_added)
        m_lobby.removeListener(m_added);
    // With the ids reset a second call removes nothing. Events already in the mailbox stay there,
    // and the next Update applies them.
    m_removed = m_added = {};
    m_following = false;
}

void LoobyManager::GetRanking() {
    if (m_following)
        return;
    auto ref = onlineReference(services, kLobbyNode);
    // m_following is still false here, so the next Update with the lobby shown tries again.
    if (!ref) {
        log::error("lobby not followed: " + ref.error());
        return;
    }
    m_lobby = ref->orderByKey();
    m_following = true;
    // The callbacks hold the mailbox and not `this`, so one that comes late never touches a
    // destroyed manager.
    m_removed = m_lobby.addChildRemovedListener([events = m_events](const db::DataSnapshot& c) {
        std::lock_guard lock(events->mutex);
        events->events.push_back({ChildEvent::Removed, c.key(), {}});
    });
    m_added = m_lobby.addChildAddedListener([events = m_events](const db::DataSnapshot& c) {
        std::lock_guard lock(events->mutex);
        events->events.push_back({ChildEvent::Added, c.key(), {}});
    });
    // The first time, the added events bring every room already there, so no separate read is
    // needed.
    if (!m_ranking) {
        m_ranking = true;
        return;
    }
    // Followed again: rooms removed meanwhile fire no child-removed. The read
    // runs after the listeners' first round, so what it finds gone is gone.
    m_lobby.getValue([events = m_events](const Expected<db::DataSnapshot>& snap) {
        if (!snap)
            return; // the read logged why; the list stays as it was
        ChildEvent e{ChildEvent::Present, {}, {}};
        for (const auto& child : snap->children())
            e.present.push_back(child.key());
        std::lock_guard lock(events->mutex);
        events->events.push_back(std::move(e));
    });
}

// Two passes keep known rooms in place and put new ones at the end: a list of A, B, C with B, D, C
// present becomes B, C, D. An unchanged list returns false and costs no reload.
bool LoobyManager::catchUp(const std::vector<std::string>& present) {
    std::vector<std::string> kept;
    for (const std::string& name : RoomsName)
        if (std::find(present.begin(), present.end(), name) != present.end())
            kept.push_back(name);
    for (const std::string& name : present)
        if (std::find(kept.begin(), kept.end(), name) == kept.end())
            kept.push_back(name);
    if (kept == RoomsName)
        return false;
    RoomsName = std::move(kept);
    return true;
}

void LoobyManager::Update() {
    std::vector<ChildEvent> events;
    {
        // Swapped out whole, so the lock is held for a moment only and not during the work below.
        std::lock_guard lock(m_events->mutex);
        events.swap(m_events->events);
    }
    bool changed = false;
    for (auto& e : events) {
        // Looked up again for each event, because the one before may have changed RoomsName.
        auto at = std::find(RoomsName.begin(), RoomsName.end(), e.key);
        if (e.kind == ChildEvent::Present) {
            // catchUp stands left of the ||: on the right it would be skipped once `changed` is
            // true.
            changed = catchUp(e.present) || changed;
        } else if (e.kind == ChildEvent::Added) {
            NewAdded = e.key;
            // Listeners attached again report every room again; names already listed change
            // nothing.
            if (at == RoomsName.end()) {
                RoomsName.push_back(e.key);
                changed = true;
            }
        } else if (at != RoomsName.end()) {
            RoomsName.erase(at);
            changed = true;
        }
    }
    // A burst of events (one per room when the listener is attached) is one reload.
    if (changed)
        Loader();
    // After the events: a room created just before the lobby hid is in the list.
    if (shown())
        GetRanking();
    else
        stopFollowing();
    // Scrolled on: the tiles follow the view.
    if (tileStride > 0 && m_tiledFrom && windowStart() != m_first)
        buildTiles(m_tiledFrom);
}

// Held back near the end so that the last window stays full: with 100 rooms and a window of 17,
// the start never passes 83.
std::size_t LoobyManager::windowStart() const {
    const std::size_t count = windowCount();
    return m_tiled > count ? std::min(scrolledStart(), m_tiled - count) : 0;
}

// With a stride of 100, a position of 1050 and 3 tiles around, tile 10 is at the top and the
// window starts at 7. A list pulled below 0 counts as unscrolled, and the comparison keeps the
// unsigned subtraction from wrapping.
std::size_t LoobyManager::scrolledStart() const {
    if (!parent || tileStride <= 0)
        return 0;
    const float scrolled = std::max(0.0f, parent->rect().anchoredPosition.y);
    const auto atTop = static_cast<std::size_t>(scrolled / tileStride);
    return atTop > tilesAround ? atTop - tilesAround : 0;
}

std::size_t LoobyManager::windowCount() const {
    // Larger than any list: windowStart then gives 0 and every room gets a tile.
    if (tileStride <= 0)
        return static_cast<std::size_t>(-1);
    float height = 1920;
    if (view) {
        const Rect r = view->worldRect();
        height = std::abs(r.max.y - r.min.y);
    }
    // The 2 covers the tiles cut by the upper and lower edges. A height of 1920 and a stride of
    // 200 give 9 + 2 + 6 = 17 with 3 tiles around.
    return static_cast<std::size_t>(height / tileStride) + 2 + 2 * tilesAround;
}

void LoobyManager::dropTiles() {
    for (Node* tile : roomInstintiated) {
        tile->setActive(false);
        tile->destroy();
    }
    roomInstintiated.clear();
    for (Node* spacer : m_spacers) {
        spacer->setActive(false);
        spacer->destroy();
    }
    m_spacers.clear();
}

void LoobyManager::Loader() {
    auto r = std::make_shared<Reload>();
    // Raised before the coroutine starts, which outdates each reload still under way.
    r->generation = ++m_generation;
    r->slots.resize(RoomsName.size());
    ++m_pending;
    m_reloads.push_back(r);
    startTask(reload(r.get()));
}

Task LoobyManager::reload(Reload* reloadState) {
    std::shared_ptr<Reload> r;
    // The plain pointer is traded for the shared one, which the read callbacks copy, so the state
    // outlives the entry in m_reloads.
    for (const auto& owned : m_reloads)
        if (owned.get() == reloadState)
            r = owned;
    if (!r)
        co_return;
    // Copied because RoomsName may change while this waits, and index i must go on meaning the
    // same name.
    const std::vector<std::string> names = RoomsName;
    // Reads go out a page a frame, so that thousands of rooms never hold up
    // a frame; the first page's tiles show as soon as it has come in.
    constexpr std::size_t kPage = 100;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0 && i % kPage == 0) {
            // Only an empty screen waits for the first page; otherwise the old tiles stay until
            // the whole reload is in. With 250 names, 100 are read and shown, then the next 100 go
            // out, and the last 50 a frame later.
            if (i == kPage && roomInstintiated.empty()) {
                co_await untilDone(r, [](const Reload& x) { return x.done.load() >= kPage; });
                if (r->generation == m_generation) {
                    std::vector<std::optional<Room>> firstPage(kPage);
                    {
                        std::lock_guard lock(r->mutex);
                        std::copy_n(r->slots.begin(), kPage, firstPage.begin());
                    }
                    buildTiles(std::make_shared<const std::vector<std::optional<Room>>>(
                        std::move(firstPage)));
                }
            } else {
                co_await nextFrame();
            }
            if (r->generation != m_generation) {
                // The reads never sent count as done, or the wait below would not end: stopping at
                // 100 of 250 adds 150.
                r->done += names.size() - i; // a later reload has the newer list
                break;
            }
        }
        auto ref = onlineReference(services, gamePath(names[i]));
        if (!ref) {
            log::error("room " + names[i] + " not read: " + ref.error());
            r->done += 1;
            continue;
        }
        ref->getValue([r, i, name = names[i]](const Expected<db::DataSnapshot>& snap) {
            // A read that finds no record puts the name in withoutGame. A failed read or an
            // unreadable record only leaves its slot empty.
            if (snap && snap->exists()) {
                auto room = readOrMendRoom(snap->value(), name);
                if (room) {
                    std::lock_guard lock(r->mutex);
                    r->slots[i] = std::move(*room);
                    // Exact text below: tests and operators match this line
                    log::debug(name + " New Room Added");
                } else {
                    // One unreadable room never stops the others.
                    log::error("room " + name + " does not read: " + room.error());
                }
            } else if (snap) {
                std::lock_guard lock(r->mutex);
                r->withoutGame.push_back(name);
            }
            r->done += 1;
        });
    }
    co_await untilDone(r, [](const Reload& x) { return x.done.load() >= x.slots.size(); });
    co_await endOfFrame();
    // Done before the generation test, so that an outdated reload leaves the count and the list as
    // well.
    --m_pending;
    std::erase(m_reloads, r);
    if (r->generation != m_generation)
        co_return; // a later reload has the newer list
    {
        std::lock_guard lock(r->mutex);
        room = r->slots;
        withoutGame = r->withoutGame;
    }
    Instintiater();
}

// The tiles get their own copy of `room`: scrolling rebuilds from that copy until the next call.
void LoobyManager::Instintiater() {
    buildTiles(std::make_shared<const std::vector<std::optional<Room>>>(room));
}

void LoobyManager::buildTiles(std::shared_ptr<const std::vector<std::optional<Room>>> from) {
    // Taken by value, since Update passes m_tiledFrom itself. The member keeps alive the records
    // that the pointers in `rooms` refer to.
    m_tiledFrom = std::move(from);
    const auto& slots = *m_tiledFrom;
    dropTiles();
    if (!tilePrefab || !parent)
        return;
    std::vector<const Room*> rooms;
    for (const auto& slot : slots)
        if (slot)
            rooms.push_back(&*slot);
    const std::size_t count = windowCount();
    // Set before windowStart, which reads it. It counts the rooms that read, so tile positions can
    // differ from places in RoomsName.
    m_tiled = rooms.size();
    m_first = windowStart();
    const std::size_t last = std::min(rooms.size(), m_first + count);
    auto spacer = [this](std::size_t tiles) {
        if (tiles == 0)
            return;
        Node& s = parent->addChild("Spacer");
        // The list adds its own spacing after the spacer. With a stride of 110 and a spacing of
        // 10, 5 tiles make 540, and the list's 10 brings it to 550.
        s.rect().sizeDelta = {10, static_cast<float>(tiles) * tileStride - tileSpacing};
        m_spacers.push_back(&s);
    };
    spacer(m_first);
    for (std::size_t i = m_first; i < last; ++i) {
        const Room* slot = rooms[i];
        CurrentRoom* tile = tilePrefab(*parent);
        if (!tile)
            continue;
        tile->roomController = roomController;
        tile->winerController = winer_Controller;
        tile->chat_Manager = chat_Manager;
        tile->Roma = *slot;
        tile->services = services;
        tile->persistent = persistent;
        roomInstintiated.push_back(&tile->node());
    }
    spacer(rooms.size() - last);
}

} // namespace chabaka::online
