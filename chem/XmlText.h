// Text inside XML attributes and elements.
#pragma once

#include <string>
#include <string_view>

namespace KV::Chem {

// `s` with the characters XML gives a meaning (& < > ") written as entities.
std::string xmlEscape(std::string_view s);

} // namespace KV::Chem
