// How a grid's picture clues are named in its content: the clue text that
// links a clue to picture k, and the cache file name the picture loader
// derives from a `PhotosNames` entry. The grid screen and the content tools
// both read these.
#pragma once

#include <string>
#include <string_view>

namespace chabaka {

// "الصورة k" for picture k (1 to 5).
std::string pictureClueText(int k);

// The text between the first "-" and the next "-" (or the end); empty when
// the entry has no "-".
std::string pictureCacheName(std::string_view photosName);

} // namespace chabaka
