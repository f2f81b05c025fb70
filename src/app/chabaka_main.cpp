#include "app/Version.h"

#include <cstdio>

int main() {
    std::printf("Chabaka %s\n", chabaka::versionText());
    return 0;
}
