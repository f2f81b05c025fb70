// A shared library opened when first needed rather than with the program, and
// the functions taken from it by name. It stays open to the end of the process.
#pragma once

#include <dlfcn.h>

#include <string>

namespace chabaka {

class LateLibrary {
public:
    explicit LateLibrary(const char* soname) : m_name(soname) {
        m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* why = ::dlerror();
            m_error = why ? why : m_name + " not loaded";
        }
    }

    // Fills `slot` with the function `symbol`; the first one missing is the error.
    template <class F> void find(const char* symbol, F& slot) {
        slot = m_handle ? reinterpret_cast<F>(::dlsym(m_handle, symbol)) : nullptr;
        if (!slot && m_error.empty())
            m_error = m_name + " lacks " + symbol;
    }

    // Empty while the library and every function asked for were found.
    const std::string& error() const { return m_error; }

private:
    std::string m_name;
    void* m_handle = nullptr;
    std::string m_error;
};

} // namespace chabaka
