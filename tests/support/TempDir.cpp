/*
 * Creates the folder with mkdtemp, which picks an unused name and makes the folder in one step,
 * and deletes the tree on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace chabaka::test {

TempDir::TempDir() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "chabaka-test-XXXXXX").string();
    // Replaces the six X characters in place, so the string holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("TempDir: cannot create a folder under " + base.string());
    m_path = pattern;
}

TempDir::~TempDir() {
    // Takes the error instead of throwing from a destructor; a folder that cannot be removed stays
    // behind.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace chabaka::test
