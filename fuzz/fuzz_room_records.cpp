// A room under "Lobby5" as another client may have written it, raw and as
// the store hands it back, then what the lobby and the room do with it.
#include "FuzzCommon.h"

#include "online/RoomRecords.h"

namespace {

void useRoom(const chabaka::Room& room) {
    using namespace chabaka;
    (void)online::readRoomTimeStamp(room.player_Winer.Time);
    for (const Players& p : room.players) {
        (void)online::readRoomTimeStamp(p.Time);
        (void)online::readRoomTimeStamp(p.Time, "/");
        (void)online::isComplete(p);
        (void)online::indexOfPlayer(room, p.Name);
    }
    (void)online::isAcceptableRoomName(room.roomInfo.Name);
    (void)online::capitaliseRoomName(room.roomInfo.Name);
    (void)online::cutText(room.roomInfo.Name, 12);
    (void)online::roomPath(room.roomInfo.Name);
    // What this client writes back must read as the same room.
    auto again = online::readRoom(chabaka::fuzz::throughStore(online::roomJson(room)));
    if (!again)
        chabaka::fuzz::broken("a room written back does not read");
    auto direct = online::readRoom(online::roomJson(room));
    if (!direct || !(*direct == room))
        chabaka::fuzz::broken("a room written back reads as another room");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chabaka;
    fuzz::quietLog();
    auto tree = json_detail::parse(fuzz::asText(data, size));
    if (!tree)
        return 0;
    if (auto room = online::readRoom(*tree))
        useRoom(*room);
    if (auto room = online::readRoom(fuzz::throughStore(*tree)))
        useRoom(*room);
    return 0;
}
