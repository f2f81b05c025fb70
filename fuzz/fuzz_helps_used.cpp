// The hints record ("Helps.json") from outside: a text that reads writes out
// and reads again the same.
#include "FuzzCommon.h"

#include "core/HelpsUsed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chabaka::fuzz::quietLog();
    auto helps = chabaka::parseHelpsUsed(chabaka::fuzz::asText(data, size));
    if (!helps)
        return 0;
    auto again = chabaka::parseHelpsUsed(chabaka::helpsUsedText(*helps));
    if (!again || again->grids != helps->grids)
        chabaka::fuzz::broken("a hints record read back differs");
    return 0;
}
