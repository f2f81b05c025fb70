// A line over every screen of the game that says what keeps the player's
// work from being kept or sent: progress saves failing, room moves waiting
// for the network. Its sources are asked every frame; the first one with
// something to say is shown, and the line goes once none has.
#pragma once

#include "platform/engine/Behaviour.h"

#include <functional>
#include <string>
#include <vector>

namespace chabaka::ui {
class Text;
}

namespace chabaka::anim {

class StatusLine : public Behaviour {
public:
    // A message in logical-order Arabic, or "" for nothing to say.
    using Source = std::function<std::string()>;
    std::vector<Source> sources;
    Node* panel = nullptr; // shown while there is a message
    ui::Text* text = nullptr;

    void Update() override;
    const std::string& shown() const { return m_shown; }

    static constexpr const char* kSavesFailing =
        "تعذر حفظ تقدمك على الجهاز: المساحة ممتلئة أو المجلد لا يقبل الكتابة. نعيد المحاولة "
        "تلقائيا.";
    static constexpr const char* kWaitingForNetwork =
        "في انتظار الشبكة... ستُرسل حركتك في الغرفة عند عودة الاتصال.";

private:
    std::string m_shown;
};

} // namespace chabaka::anim
