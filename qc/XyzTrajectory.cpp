// Multi-frame XYZ files (trajectories, optimisation logs as xtb and others write them): a count
// line, a comment line (which may carry the frame's energy) and one "symbol x y z" row per atom,
// frame after frame. All frames must hold the same atoms.
#include <memory>
#include <optional>
#include <string>

#include "qc/Finish.h"
#include "qc/Readers.h"
#include "qc/Text.h"

namespace KV::QC {

namespace {

// The energy a comment line gives: "energy: -5.07 gnorm: ..." or "E -382.05" or a lone number.
double commentEnergy(std::string_view comment) {
    // Scans for the first energy keyword followed by a number, skipping a lone "=" or ":" in
    // between, so "energy: -5.07 gnorm: 0.001" and "E = -382.05" both yield their number. A
    // keyword followed by a non-number does not stop the search.
    auto w = words(comment);
    for (std::size_t i = 0; i < w.size(); ++i) {
        std::string_view key = w[i];
        bool energyWord = key == "energy:" || key == "energy=" || key == "Energy:" || key == "E" ||
                          key == "E=" || key == "energy" || key == "Energy";
        if (!energyWord || i + 1 >= w.size())
            continue;
        std::size_t j = i + 1;
        if ((w[j] == "=" || w[j] == ":") && j + 1 < w.size())
            ++j;
        if (auto v = toDouble(w[j]))
            return *v;
    }
    // A comment consisting of a single word is read as the energy when it is a number.
    if (w.size() == 1)
        if (auto v = toDouble(w[0]))
            return *v;
    return NoValue;
}

} // namespace

// Reads frame after frame until the input ends or a problem is found. A problem inside a row stops
// reading without keeping that frame.
ReadOutcome readXyzTrajectory(std::istream& in) {
    LineReader lines(in);
    auto r = std::make_shared<Result>();
    r->finished = true;
    bool cut = false;
    std::string error;
    for (;;) {
        auto countLine = lines.next();
        if (!countLine)
            break;
        std::string_view c = trim(*countLine);
        if (c.empty())
            continue; // blank lines between frames
        // The upper bound rejects absurd counts before rows are read for them.
        auto count = toLong(c);
        if (!count || *count < 1 || *count > 10000000) {
            error = "line " + std::to_string(lines.lineNumber()) +
                    ": the atom count is not a positive number";
            break;
        }
        auto comment = lines.next();
        if (!comment) {
            cut = true;
            break;
        }
        Frame frame;
        frame.energy = commentEnergy(*comment);
        // The first frame's comment becomes the result's title.
        if (r->frames.empty())
            r->title = std::string(trim(*comment));
        std::vector<int> numbers;
        for (long a = 0; a < *count; ++a) {
            auto row = lines.next();
            if (!row) {
                cut = true;
                break;
            }
            auto w = words(*row);
            // The first word may be an element symbol or an atomic number from 1 to 118.
            int z = w.empty() ? 0 : atomicNumber(w[0]);
            if (z == 0 && !w.empty())
                if (auto n = toLong(w[0]); n && *n >= 1 && *n <= 118)
                    z = int(*n);
            auto x = w.size() >= 4 ? toDouble(w[1]) : std::nullopt;
            auto y = w.size() >= 4 ? toDouble(w[2]) : std::nullopt;
            auto zc = w.size() >= 4 ? toDouble(w[3]) : std::nullopt;
            // A bad row on a final line that has no line end is treated as a cut-off file, not as
            // an error.
            if ((z == 0 || !x || !y || !zc) && lines.lastLineUnfinished()) {
                cut = true; // the file ends inside this row
                break;
            }
            if (z == 0 || !x || !y || !zc) {
                error = "line " + std::to_string(lines.lineNumber()) + ": " +
                        (w.size() < 4 ? "an atom row has missing values"
                         : z == 0     ? "\"" + std::string(w[0]) + "\" is no element"
                                      : "a coordinate does not read");
                break;
            }
            numbers.push_back(z);
            frame.positions.push_back({*x, *y, *zc});
        }
        if (cut || !error.empty())
            break;
        // The first complete frame fixes the atom list; later frames must match it exactly,
        // element by element in order.
        if (r->atomicNumbers.empty())
            r->atomicNumbers = numbers;
        else if (numbers != r->atomicNumbers) {
            error = "frame " + std::to_string(r->frames.size() + 1) +
                    " holds other atoms than the first";
            break;
        }
        r->frames.push_back(std::move(frame));
    }
    // Errors from the line reader take precedence over this reader's own errors.
    if (!lines.error().empty())
        return {nullptr, lines.error()};
    if (!error.empty())
        return {nullptr, error};
    // A cut-off last frame is dropped; the complete frames before it are kept.
    if (cut && !r->frames.empty())
        r->notes.push_back("the last frame is cut off and was left out");
    return finishRead(r);
}

} // namespace KV::QC
