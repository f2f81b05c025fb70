// ChabakaData from outside: the local file's text and the database's snapshot.
#include "FuzzCommon.h"

#include "core/Records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chabaka::fuzz::fuzzRecord<chabaka::ChabakaData>(data, size);
    return 0;
}
