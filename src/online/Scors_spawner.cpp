/*
 * Turns the room's "name/count" texts into scoreboard rows. Update_Scores drops the old rows, has
 * the texts sorted by orderScores, then makes a row for each through score_Pref and lets
 * Manage_Name fill it. A row's place in the sorted list is both its printed number and a deduction
 * from its stars, so the sorting has to come first.
 */
#include "online/Scors_spawner.h"

#include "core/Persistent.h"
#include "menus/Demarage.h"
#include "online/OnlineLinks.h"
#include "online/RoomController.h"
#include "platform/engine/Node.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <charconv>

namespace chabaka::online {

namespace {

// Cuts at the last slash, so a name may hold one itself: "a/b/7" gives "a/b" and "7". Without a
// slash the count is empty, which number() refuses.
std::pair<std::string, std::string> splitScore(const std::string& text) {
    const auto at = text.rfind('/');
    if (at == std::string::npos)
        return {text, ""};
    return {text.substr(0, at), text.substr(at + 1)};
}

std::optional<int32_t> number(const std::string& s) {
    int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

std::vector<std::string> orderScores(const std::vector<std::string>& texts, int32_t total) {
    std::vector<std::string> out;
    // One pass over the texts for each count from 0 to total builds the list upwards; a count that
    // does not read matches no pass, so its text is dropped.
    for (int32_t k = 0; k <= total; ++k)
        for (const std::string& t : texts)
            if (number(splitScore(t).second) == k)
                out.push_back(t);
    std::reverse(out.begin(), out.end());
    return out;
}

int starsFor(int32_t count, int32_t total, int32_t row) {
    if (total == 0)
        return 0;
    // Widened before the multiplication, which could overflow int32_t. 17 of 20 gives 85, band 2:
    // two stars in row 0, one in row 1, none from row 2 on.
    const int64_t p = static_cast<int64_t>(count) * 100 / total;
    const int band = p >= 99 ? 3 : p >= 81 ? 2 : p >= 61 ? 1 : 0;
    return std::max(0, band - row);
}

void Scors_Controller::Manage_Name(const std::string& name, const std::string& score) {
    Persistent* p = stateOr(demarage ? demarage->state() : nullptr);
    showName(NameText, name, 16, p);
    if (NumberText)
        NumberText->text = std::to_string(Element_Numbber + 1);
    if (ScoreText)
        ScoreText->text = score + "/" + std::to_string(Total);
    if (Total == 0)
        return;
    const int shown = starsFor(number(score).value_or(0), Total, Element_Numbber);
    for (int i = 0; i < 3; ++i)
        setActive(Stars[static_cast<std::size_t>(i)], i < shown);
}

void Scors_spawner::Update_Scores() {
    for (Node* row : instintiated_List) {
        // Hidden at once: the destroy itself waits for the end of the frame.
        row->setActive(false);
        row->destroy();
    }
    instintiated_List.clear();
    Resultat_Order.clear();
    if (!roomController || !score_Pref || !parent)
        return;
    const int32_t total = roomController->RoomSelected.chabaka_Proposed.Total;
    Resultat_Order = orderScores(roomController->Resultat_Origine, total);
    for (std::size_t i = 0; i < Resultat_Order.size(); ++i) {
        Scors_Controller* row = score_Pref(*parent);
        if (!row)
            continue;
        // Manage_Name reads these fields, so they are set before the call.
        row->Element_Numbber = static_cast<int32_t>(i);
        row->Total = total;
        row->demarage = demarage;
        auto [name, count] = splitScore(Resultat_Order[i]);
        row->Manage_Name(name, count);
        const auto& members = roomController->RoomSelected.players;
        setActive(row->Away, std::any_of(members.begin(), members.end(), [&](const Players& m) {
                      return m.Name == name && m.away();
                  }));
        instintiated_List.push_back(&row->node());
    }
}

} // namespace chabaka::online
