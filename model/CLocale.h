// Numbers in molecule files and summary lines always use the C locale's decimal point, whatever
// locale the toolkit has set for the process.
#pragma once

#include <clocale>

#include <locale.h>

namespace KV {

// Switches the calling thread to the C locale for its lifetime.
class CLocaleScope {
  public:
    CLocaleScope() : previous(::uselocale(cLocale())) {}
    ~CLocaleScope() { ::uselocale(previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    static locale_t cLocale() {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    locale_t previous;
};

} // namespace KV
