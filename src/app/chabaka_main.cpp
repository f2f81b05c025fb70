/*
 * Hands the command line unchanged to runGame and exits with its result.
 */
#include "app/App.h"

int main(int argc, char** argv) {
    return chabaka::app::runGame(argc, argv);
}
