// The avatar file and downloaded pictures: whatever bytes arrive go to the
// public decoder, as the avatar loader hands them over.
#include "FuzzCommon.h"

#include "platform/render/ImageDecode.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chabaka;
    fuzz::quietLog();
    auto picture = render::decodeImage(std::span<const std::uint8_t>(data, size));
    if (picture && (picture->width <= 0 || picture->height <= 0 ||
                    picture->pixels.size() != static_cast<std::size_t>(picture->width) *
                                                  static_cast<std::size_t>(picture->height) * 4))
        fuzz::broken("a decoded picture whose pixels do not match its size");
    return 0;
}
