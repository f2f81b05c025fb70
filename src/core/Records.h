// Every record the game stores or exchanges: grid content, progress, identity,
// rooms history, rooms and chat, remote settings, error reports.
//
// Field names are the JSON keys, and each record's field list (`fields`) gives
// them in key order. Json.h walks that one list for both reading and writing.
#pragma once

#include "core/Maybe.h"

#include <any>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace chabaka {

// ---- Grid content -------------------------------------------------------

struct Chabaka {
    int32_t HorizontalCareaux = 0;
    int32_t VerticalCareaux = 0;
    int32_t Number = 0;
    std::vector<std::string> TypeCareau;
    std::vector<std::string> CareauxToUse;
    std::vector<std::string> Question;
    std::vector<std::string> Answer;
    std::vector<std::string> PhotosNames;
    // Decoded pictures, filled by the picture loader at run time; never content.
    // Written as one empty object per picture, ignored when read.
    std::vector<std::any> Phota;
    std::vector<std::string> url;

    template <class V, class R> static void fields(V& v, R& r) {
        v("HorizontalCareaux", r.HorizontalCareaux);
        v("VerticalCareaux", r.VerticalCareaux);
        v("Number", r.Number);
        v("TypeCareau", r.TypeCareau);
        v("CareauxToUse", r.CareauxToUse);
        v("Question", r.Question);
        v("Answer", r.Answer);
        v("PhotosNames", r.PhotosNames);
        v("Phota", r.Phota);
        v("url", r.url);
    }
};

struct Levels {
    std::vector<Chabaka> chabaka;

    template <class V, class R> static void fields(V& v, R& r) { v("chabaka", r.chabaka); }
};

struct ChabakaData {
    std::vector<Levels> level;

    template <class V, class R> static void fields(V& v, R& r) { v("level", r.level); }
};

// ---- Progress, identity, rooms history ----------------------------------

struct ChabakaInfo {
    // Absent: the record was never set up; present and empty: set up, never opened.
    Maybe<std::vector<std::string>> CharactersSaved;
    int32_t TotalCharacters = 0;
    int32_t TotalCorrectCharacters = 0;

    template <class V, class R> static void fields(V& v, R& r) {
        v("CharactersSaved", r.CharactersSaved);
        v("TotalCharacters", r.TotalCharacters);
        v("TotalCorrectCharacters", r.TotalCorrectCharacters);
    }
    bool operator==(const ChabakaInfo&) const = default;
};

struct LevelInfo {
    Maybe<std::vector<ChabakaInfo>> chabakaInfos;

    template <class V, class R> static void fields(V& v, R& r) {
        v("chabakaInfos", r.chabakaInfos);
    }
    bool operator==(const LevelInfo&) const = default;
};

struct PlayerData {
    Maybe<std::vector<LevelInfo>> levelInfos;

    template <class V, class R> static void fields(V& v, R& r) { v("levelInfos", r.levelInfos); }
    bool operator==(const PlayerData&) const = default;
};

struct Account {
    Maybe<std::string> UserName;
    Maybe<std::string> UserEmail;
    Maybe<std::string> UserID;
    Maybe<std::string> UserImageUrl;

    template <class V, class R> static void fields(V& v, R& r) {
        v("UserName", r.UserName);
        v("UserEmail", r.UserEmail);
        v("UserID", r.UserID);
        v("UserImageUrl", r.UserImageUrl);
    }
    bool operator==(const Account&) const = default;
};

struct Room_Played {
    Maybe<std::string> Name; // room name, "_", level number, "_", grid number
    Maybe<std::string> Time; // UTC day of the month, "dd"
    ChabakaInfo chabakaInfo;

    template <class V, class R> static void fields(V& v, R& r) {
        v("Name", r.Name);
        v("Time", r.Time);
        v("chabakaInfo", r.chabakaInfo);
    }
    bool operator==(const Room_Played&) const = default;
};

struct Rooms_Historic {
    // A list, so that a reference to one entry's progress (the room grid being
    // played) stays valid while entries are added.
    Maybe<std::list<Room_Played>> room_Played;

    template <class V, class R> static void fields(V& v, R& r) { v("room_Played", r.room_Played); }
    bool operator==(const Rooms_Historic&) const = default;
};

// ---- Rooms and chat -----------------------------------------------------

struct RoomInfo {
    std::string Name;
    std::string Admin;
    int32_t MaxPlayers = 0;
    int32_t playersCount = 0;

    template <class V, class R> static void fields(V& v, R& r) {
        v("Name", r.Name);
        v("Admin", r.Admin);
        v("MaxPlayers", r.MaxPlayers);
        v("playersCount", r.playersCount);
    }
    bool operator==(const RoomInfo&) const = default;
};

struct Chabaka_proposed {
    int32_t Level_Number = 0;
    int32_t Chabaka_Number = 0;
    int32_t Total = 0;

    template <class V, class R> static void fields(V& v, R& r) {
        v("Level_Number", r.Level_Number);
        v("Chabaka_Number", r.Chabaka_Number);
        v("Total", r.Total);
    }
    bool operator==(const Chabaka_proposed&) const = default;
};

struct Players {
    std::string Name;
    std::string Time; // "dd/MM/yyyy/HH:mm", UTC
    int32_t TotalCharacters = 0;
    int32_t TotalCorrectCharacters = 0;
    // The device that owns the entry (its identifier, the login on a shared
    // server, whose rules let only that device change it). Clients that do
    // not know the field read past it.
    std::string Device = {};
    // Present and true once the member has left the room; absent (and not
    // written) while the member plays, so older clients read the same entry.
    Maybe<bool> Away = {};

    template <class V, class R> static void fields(V& v, R& r) {
        v("Name", r.Name);
        v("Time", r.Time);
        v("TotalCharacters", r.TotalCharacters);
        v("TotalCorrectCharacters", r.TotalCorrectCharacters);
        v("Device", r.Device);
        v("Away", r.Away);
    }
    bool operator==(const Players&) const = default;
    bool away() const { return Away.present() && *Away; }
};

struct Player_Winer {
    bool onbe_player_finished = false;
    std::string WinerName;
    int32_t WinerScore = 0;
    std::string Time;

    template <class V, class R> static void fields(V& v, R& r) {
        v("onbe_player_finished", r.onbe_player_finished);
        v("WinerName", r.WinerName);
        v("WinerScore", r.WinerScore);
        v("Time", r.Time);
    }
    bool operator==(const Player_Winer&) const = default;
};

struct Room {
    RoomInfo roomInfo;
    Chabaka_proposed chabaka_Proposed;
    std::vector<Players> players;
    Player_Winer player_Winer;

    template <class V, class R> static void fields(V& v, R& r) {
        v("roomInfo", r.roomInfo);
        v("chabaka_Proposed", r.chabaka_Proposed);
        v("players", r.players);
        v("player_Winer", r.player_Winer);
    }
    bool operator==(const Room&) const = default;
};

struct Chat {
    // May be absent: a room nobody has written in yet.
    Maybe<std::vector<std::string>> Messages;

    template <class V, class R> static void fields(V& v, R& r) { v("Messages", r.Messages); }
    bool operator==(const Chat&) const = default;
};

// ---- Remote settings, error reports -------------------------------------

struct Firebase_Controller {
    int32_t Version = 0;
    int32_t Time_To_Delete_winning_Rooms = 0;   // minutes; 0 = off
    int32_t Time_To_Delete_abandoned_Rooms = 0; // minutes; 0 = off
    bool Delete_Room_if_One_Player = false;

    template <class V, class R> static void fields(V& v, R& r) {
        v("Version", r.Version);
        v("Time_To_Delete_winning_Rooms", r.Time_To_Delete_winning_Rooms);
        v("Time_To_Delete_abandoned_Rooms", r.Time_To_Delete_abandoned_Rooms);
        v("Delete_Room_if_One_Player", r.Delete_Room_if_One_Player);
    }
    bool operator==(const Firebase_Controller&) const = default;
};

struct Error {
    std::string Email;
    std::string Erreur; // level "_" grid "_" clue
    std::string text;

    template <class V, class R> static void fields(V& v, R& r) {
        v("Email", r.Email);
        v("Erreur", r.Erreur);
        v("text", r.text);
    }
    bool operator==(const Error&) const = default;
};

} // namespace chabaka
