// Chemical JSON (.cjson), the exchange format for results: written from a result, read back into
// one. The layout and units are described in docs/cjson.md.
#pragma once

#include <iosfwd>
#include <string>

#include "qc/Json.h"
#include "qc/Result.h"

namespace KV::QC {

// The document for a result (its bonds included).
Json::Value toChemicalJson(const Result& result);
// Writes it; returns "" or the reason.
std::string writeChemicalJson(std::ostream& out, const Result& result);

} // namespace KV::QC
