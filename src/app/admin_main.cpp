/*
 * Passes the arguments after the program name, the environment and the standard streams to the
 * admin tool, whose result becomes the exit code.
 */
#include "app/Admin.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return chabaka::admin::run(args, chabaka::processEnvironment(), std::cout, std::cerr);
}
