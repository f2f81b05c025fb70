/*
 * Hands the settings buttons' choices to `Demarage`, which stores each one and applies the colour
 * and font choices to the grid. The sound and language handlers change the shared value themselves
 * first, then have it stored. Without a `demarage`, a sound change still holds but is not stored,
 * and the other handlers do nothing.
 */
#include "menus/AppearanceButtons.h"

#include "core/Persistent.h"
#include "core/PlayState.h"
#include "menus/Demarage.h"
#include "platform/engine/Node.h"
#include "platform/ui/Toggle.h"

namespace chabaka::menus {

void ThemeManager::setupTheme() {
    if (!demarage)
        return;
    demarage->applyQuestionColor(careauColorN);
    demarage->applyBackgroundColor(bjColorN);
    demarage->applyFlecheColor(flecheolorN);
}

void ColorsChabakaManager::ShowColor() {
    if (!demarage)
        return;
    switch (coloration) {
    case Coloration::Question:
        demarage->applyQuestionColor(numberColor);
        break;
    case Coloration::Background:
        demarage->applyBackgroundColor(numberColor);
        break;
    case Coloration::Fleches:
        demarage->applyFlecheColor(numberColor);
        break;
    }
}

void FontScripte::ShowFont() {
    if (demarage)
        demarage->applyFont(number);
}

void ColorsFontManager::ShowColor() {
    if (demarage)
        demarage->applyFontColor(ColorNumber);
}

void SoundManager::Start() {
    // `refreshPicture` serves the two-picture button form, so the toggle form skips it.
    if (!CommandeWithToggle)
        refreshPicture();
}

void SoundManager::refreshPicture() {
    // The value runs against its name: 0 means sound on, 1 means off. `toggleChanged` inverts its
    // argument for the same reason.
    if (On)
        On->setActive(PlayState::Sound() == 0);
    if (Off)
        Off->setActive(PlayState::Sound() == 1);
}

void SoundManager::SoundManagerr() {
    PlayState::Sound() = PlayState::Sound() == 0 ? 1 : 0;
    if (demarage)
        demarage->storeInt(kKeySound, PlayState::Sound());
    refreshPicture();
}

void SoundManager::toggleChanged(bool on) {
    PlayState::Sound() = on ? 0 : 1;
    if (demarage)
        demarage->storeInt(kKeySound, PlayState::Sound());
}

void LanguageManager::Start() {
    refreshPicture();
}

void LanguageManager::refreshPicture() {
    const Persistent* p = demarage ? demarage->state() : nullptr;
    // Without a state the texts count as not Arabic, so `Original` is the picture shown.
    const bool arabic = p && p->language == Language::Arabic;
    if (Arabic)
        Arabic->setActive(arabic);
    if (Original)
        Original->setActive(!arabic);
}

void LanguageManager::SwitchLanguage() {
    Persistent* p = demarage ? demarage->state() : nullptr;
    if (!p)
        return;
    p->language = p->language == Language::Arabic ? Language::Original : Language::Arabic;
    if (demarage)
        demarage->storeString(kKeyLanguage, settingFor(p->language));
    refreshPicture();
}

} // namespace chabaka::menus
