#include "core/PictureNames.h"

namespace chabaka {

std::string pictureClueText(int k) {
    return "الصورة " + std::to_string(k); // exact: the content names its picture clues so
}

std::string pictureCacheName(std::string_view photosName) {
    size_t dash = photosName.find('-');
    if (dash == std::string_view::npos)
        return {};
    auto rest = photosName.substr(dash + 1);
    return std::string(rest.substr(0, rest.find('-')));
}

} // namespace chabaka
