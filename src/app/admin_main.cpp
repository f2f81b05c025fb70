#include "app/Version.h"

#include <cstdio>

int main() {
    std::printf("chabaka-admin %s\n", chabaka::versionText());
    return 0;
}
