// What a room's controller offers the rating panel and the ads object: its
// quit-room operation and playing the room again after a rewarded advert.
#pragma once

#include "platform/engine/Behaviour.h"

namespace chabaka::social {

class RoomLink : public Behaviour {
public:
    virtual void QuitRoom() = 0;
    // Plays the room again; clears GoogleAds::roomController.
    virtual void PlayAgainAfterAdvert() = 0;
};

} // namespace chabaka::social
