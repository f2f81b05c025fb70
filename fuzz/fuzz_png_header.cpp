// PNG headers: the input's first 13 bytes are the IHDR fields (size, depth,
// colour type, compression, filter, interlace) and the rest the image data,
// both wrapped in chunks with the right checksums so that the decoder looks
// past them into the header's combinations.
#include "FuzzCommon.h"

#include "platform/render/ImageDecode.h"

#include <span>
#include <vector>
#include <zlib.h>

namespace {

void putBig(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* body,
              std::size_t size) {
    putBig(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body, body + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
    putBig(out, static_cast<std::uint32_t>(crc));
}

std::uint32_t readBig(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chabaka;
    fuzz::quietLog();
    if (size < 13)
        return -1;
    // Pictures above 4096 x 4096 or 32 MB decoded are refused from the header before decoding;
    // that refusal has its own test, so spend the runs below it.
    const std::uint64_t w = readBig(data), h = readBig(data + 4);
    if (w > 4096 || h > 4096 || w * h * 4 > 32u * 1024 * 1024)
        return -1;
    static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> png(std::begin(kSignature), std::end(kSignature));
    putChunk(png, "IHDR", data, 13);
    putChunk(png, "IDAT", data + 13, size - 13);
    putChunk(png, "IEND", nullptr, 0);
    auto picture = render::decodeImage(std::span<const std::uint8_t>(png.data(), png.size()));
    if (picture && (static_cast<std::uint64_t>(picture->width) != w ||
                    static_cast<std::uint64_t>(picture->height) != h))
        fuzz::broken("a decoded picture of another size than its header says");
    return 0;
}
