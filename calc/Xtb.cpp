// Running xtb: the input written, the program started and watched, its outputs read.
#include "calc/Xtb.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "calc/ChildProcess.h"
#include "calc/WorkFolder.h"
#include "model/PeriodicTable.h"
#include "qc/Readers.h"

namespace KV::Calc {

namespace {

// Names inside the work folder. The input is passed to xtb under its bare name, and the output and
// error names are the files the child's standard streams are sent to; all three are read or
// written through folder.file.
const char* const INPUT_FILE = "input.xyz";
const char* const OUTPUT_FILE = "xtb.out";
const char* const ERROR_FILE = "xtb.err";

// Reads the whole file in binary mode. It gives nullopt only when the file cannot be opened, so an
// empty file gives an empty string rather than nullopt.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on '\n' and drops one trailing '\r' per line, so CRLF text reads the same as LF text. A
// final line without a newline is kept, and an empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Strips spaces and tabs at both ends, so "  IR Inten -- 1.2 " becomes "IR Inten -- 1.2"; a string
// of blanks only gives an empty string.
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t") + 1 - a);
}

// A number in the C locale, whatever the process's locale says.
std::string number(double value) {
    // Fixed notation with ten decimals, so 1.5 gives "1.5000000000". A value whose fixed form
    // exceeds 64 characters, such as 1e60, fails to_chars and is written as "0".
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 10);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

// from_chars does not accept a leading '+', so it is skipped here. The whole word must be consumed
// and the value finite: "1.5x", "nan" and "inf" all give nullopt.
std::optional<double> parseDouble(const std::string& word) {
    double value = 0;
    const char* begin = word.data();
    if (!word.empty() && word[0] == '+')
        ++begin;
    auto [end, ec] = std::from_chars(begin, word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Whitespace-separated words; runs of spaces or tabs count as a single separator, and a blank line
// gives no words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// A readable element name for error messages. An atomic number the table does not know falls back
// to "element <z>".
std::string elementLabel(int z) {
    const ElementData* data = PeriodicTable::byNumber(uint32_t(z));
    return data ? data->name : "element " + std::to_string(z);
}

// The XYZ text xtb reads: the atom count, a comment line, then one "symbol x y z" line per atom in
// request order. An atomic number without a table entry is written as "X". positions is indexed
// alongside atomicNumbers, so it must be at least as long.
std::string writeXyz(const Request& request) {
    std::string text = std::to_string(request.atomicNumbers.size()) + "\nwritten by Korvane\n";
    for (size_t i = 0; i < request.atomicNumbers.size(); ++i) {
        const ElementData* data = PeriodicTable::byNumber(uint32_t(request.atomicNumbers[i]));
        const glm::dvec3& p = request.positions[i];
        text += std::string(data ? data->symbol : "X") + " " + number(p.x) + " " + number(p.y) +
                " " + number(p.z) + "\n";
    }
    return text;
}

// The frames of an optimisation log (complete frames only); empty when there are none yet.
std::vector<QC::Frame> readFrames(const std::string& path, size_t atoms) {
    // An open failure, a read that is not ok, or an atom count other than `atoms` all give no
    // frames. The polling loop in run() treats that as no new step.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    QC::ReadOutcome read = QC::readXyzTrajectory(in);
    if (!read.ok() || read.result->atomicNumbers.size() != atoms)
        return {};
    return read.result->frames;
}

// Narrows the double positions to float for job.publish; each coordinate keeps only float
// precision.
std::vector<glm::vec3> toFloat(const std::vector<glm::dvec3>& positions) {
    std::vector<glm::vec3> out;
    out.reserve(positions.size());
    for (const glm::dvec3& p : positions)
        out.emplace_back(p);
    return out;
}

// Vibrations from the "vibspectrum" file when the Gaussian-style output cannot be read:
// frequencies and intensities of the real modes, without displacements.
std::vector<QC::Vibration> readVibspectrumFile(const std::string& text) {
    std::vector<QC::Vibration> vibrations;
    for (const std::string& line : splitLines(text)) {
        auto w = words(line);
        // Skips lines with fewer than five words and lines whose first word starts with '#' or
        // '$'.
        if (w.size() < 5 || w[0][0] == '#' || w[0][0] == '$')
            continue;
        if (w[w.size() - 1] == "-" && w[w.size() - 2] == "-")
            continue; // translations and rotations
        // Frequency and intensity are taken as the fourth-last and third-last words, so the number
        // of leading fields may vary. A line such as "7 a 123.45 10.2 YES YES" has six words, so
        // at = 2, giving frequency 123.45 and intensity 10.2.
        const size_t at = w.size() - 4;
        auto frequency = parseDouble(w[at]);
        auto intensity = parseDouble(w[at + 1]);
        if (!frequency || !intensity)
            continue;
        QC::Vibration v;
        v.frequency = *frequency;
        v.intensity = *intensity;
        vibrations.push_back(std::move(v));
    }
    return vibrations;
}

// Throws a runtime_error with xtb's own words after a newline, or with the bare message when xtb
// said nothing.
[[noreturn]] void fail(const std::string& what, const std::string& said) {
    throw std::runtime_error(said.empty() ? what : what + ":\n" + said);
}

} // namespace

const std::vector<std::string>& xtbSolvents() {
    // A function-local static, built once on the first call; every later call returns the same
    // vector.
    static const std::vector<std::string> solvents = {
        "acetone",      "acetonitrile", "aniline",     "benzaldehyde", "benzene",  "ch2cl2",
        "chcl3",        "cs2",          "dioxane",     "dmf",          "dmso",     "ether",
        "ethylacetate", "furane",       "hexandecane", "hexane",       "methanol", "nitromethane",
        "octanol",      "woctanol",     "phenol",      "toluene",      "thf",      "water"};
    return solvents;
}

namespace XtbOutput {

// Every line containing "TOTAL ENERGY" overwrites the value, so the last one that parses wins; 12
// is the length of that marker. "| TOTAL ENERGY  -5.07 Eh |" gives -5.07. Without such a line the
// value stays QC::NoValue, which run() tests with isnan.
double totalEnergy(const std::string& output) {
    double energy = QC::NoValue;
    for (const std::string& line : splitLines(output)) {
        const size_t at = line.find("TOTAL ENERGY");
        if (at == std::string::npos)
            continue;
        auto w = words(line.substr(at + 12));
        if (!w.empty())
            if (auto v = parseDouble(w[0]))
                energy = *v;
    }
    return energy;
}

// Only the first line containing "xtb version " is used, even when no word follows it; 12 skips
// the marker.
std::string version(const std::string& output) {
    for (const std::string& line : splitLines(output)) {
        const size_t at = line.find("xtb version ");
        if (at == std::string::npos)
            continue;
        auto w = words(line.substr(at + 12));
        return w.empty() ? std::string() : w[0];
    }
    return {};
}

// All or nothing. Blank lines are skipped, but a line of two or more words, or one that is not a
// number, empties the whole result. "0.1\n\n-0.2" gives {0.1, -0.2}, and "1 0.1" gives {}.
std::vector<double> charges(const std::string& text) {
    std::vector<double> values;
    for (const std::string& line : splitLines(text)) {
        auto w = words(line);
        if (w.empty())
            continue;
        auto v = w.size() == 1 ? parseDouble(w[0]) : std::nullopt;
        if (!v)
            return {};
        values.push_back(*v);
    }
    return values;
}

std::vector<QC::Vibration> vibrations(const std::string& text, size_t atoms) {
    // Blocks of up to three modes: "Frequencies --", "IR Inten --", then after the "Atom AN"
    // header one row per atom: number, atomic number, then x y z for each mode of the block.
    std::vector<QC::Vibration> all;
    const std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each block starts at a "Frequencies --" line; 14 is that marker's length, and each word
        // after it is one mode's frequency.
        const std::string line = trimmed(lines[i]);
        if (!line.starts_with("Frequencies --"))
            continue;
        std::vector<QC::Vibration> block;
        for (const std::string& w : words(line.substr(14))) {
            auto f = parseDouble(w);
            // Any malformed part empties the whole result rather than keeping a partial one, so
            // run() falls back to the vibspectrum file.
            if (!f)
                return {};
            block.emplace_back().frequency = *f;
        }
        if (block.empty())
            return {};
        // Scans forward to the "Atom" header and picks up intensities on the way. Intensities that
        // do not parse are left unset by this loop.
        size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            const std::string row = trimmed(lines[j]);
            if (row.starts_with("IR Inten")) {
                auto w = words(row.substr(row.find("--") + 2));
                for (size_t k = 0; k < block.size() && k < w.size(); ++k)
                    if (auto v = parseDouble(w[k]))
                        block[k].intensity = *v;
            }
            if (row.starts_with("Atom"))
                break;
        }
        // Reaching the end of the text without a header means a truncated block.
        if (j >= lines.size())
            return {};
        // j sits on the header, so the pre-increment reaches the first atom row. With three modes
        // in a block, each row must have 2 + 3*3 = 11 words.
        for (size_t a = 0; a < atoms; ++a) {
            if (++j >= lines.size())
                return {};
            auto w = words(lines[j]);
            if (w.size() != 2 + 3 * block.size())
                return {};
            for (size_t k = 0; k < block.size(); ++k) {
                auto x = parseDouble(w[2 + 3 * k]);
                auto y = parseDouble(w[3 + 3 * k]);
                auto z = parseDouble(w[4 + 3 * k]);
                if (!x || !y || !z)
                    return {};
                block[k].displacements.emplace_back(*x, *y, *z);
            }
        }
        // Resumes after the last atom row; the loop's ++i moves to the line that follows it.
        i = j;
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

std::string lastWords(const std::string& output, const std::string& errors) {
    std::vector<std::string> said;
    // The error block: from "[ERROR]" to the ruler that closes it.
    for (const std::string* text : {&output, &errors}) {
        bool inBlock = false;
        for (const std::string& line : splitLines(*text)) {
            const std::string t = trimmed(line);
            if (t.starts_with("[ERROR]")) {
                inBlock = true;
                said.clear();
            }
            if (!inBlock)
                continue;
            if (t.starts_with("####"))
                break;
            said.push_back(t);
        }
        if (!said.empty())
            break;
    }
    if (said.empty()) {
        std::vector<std::string> tail;
        for (const std::string* text : {&output, &errors})
            for (const std::string& line : splitLines(*text)) {
                const std::string t = trimmed(line);
                if (t.empty() || t[0] == '#' || t.starts_with("at ") ||
                    t.starts_with("Backtrace") || t.starts_with("Error termination. Backtrace") ||
                    t.starts_with("Note: The following floating-point"))
                    continue;
                tail.push_back(t);
            }
        const size_t keep = 6;
        said.assign(tail.size() > keep ? tail.end() - keep : tail.begin(), tail.end());
    }
    // Joined with newlines, without a trailing one.
    std::string text;
    for (const std::string& line : said)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

} // namespace XtbOutput

Xtb::Xtb(std::string executable_) : executable(std::move(executable_)) {}

unsigned Xtb::threads() {
    // hardware_concurrency may report 0 when the count is unknown, so at least one thread is
    // always asked for.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

std::vector<std::string> Xtb::arguments(const Request& request, const std::string& xyzFile) {
    std::vector<std::string> args{xyzFile};
    // The xyz file comes first, then the method flag.
    switch (request.method) {
    case Method::GFN2:
        args.insert(args.end(), {"--gfn", "2"});
        break;
    case Method::GFN1:
        args.insert(args.end(), {"--gfn", "1"});
        break;
    case Method::GFNFF:
        args.push_back("--gfnff");
        break;
    }
    // --uhf takes the number of unpaired electrons, multiplicity minus one, clamped at 0: a
    // triplet (3) gives "--uhf 2", and a multiplicity of 0 or below gives 0.
    args.insert(args.end(), {"--chrg", std::to_string(request.charge), "--uhf",
                             std::to_string(std::max(0, request.multiplicity - 1))});
    if (!request.solvent.empty())
        args.insert(args.end(), {"--alpb", request.solvent});
    // Only Optimise and Frequencies add a task flag; --ohess optimises before the Hessian, which
    // is why run() watches the log and reads xtbopt.xyz for Frequencies too.
    if (request.task == Task::Optimise)
        args.push_back("--opt");
    else if (request.task == Task::Frequencies)
        args.push_back("--ohess");
    // Counts of zero or less leave xtb's defaults. Cycles are never passed for Charges.
    if (request.scfIterations > 0)
        args.insert(args.end(), {"--iterations", std::to_string(request.scfIterations)});
    if (request.optimisationCycles > 0 && request.task != Task::Charges)
        args.insert(args.end(), {"--cycles", std::to_string(request.optimisationCycles)});
    // The constraint text is built here only to test whether it is empty. run() writes
    // CONSTRAINT_FILE from the same function, so the flag appears exactly when the file does.
    if (!constraintInput(request).empty())
        args.insert(args.end(), {"--input", CONSTRAINT_FILE});
    return args;
}

std::string Xtb::constraintInput(const Request& request) {
    if (request.task == Task::Charges || (request.fixedAtoms.empty() && request.held.empty()))
        return "";
    const int n = int(request.atomicNumbers.size());
    // xtb numbers atoms from 1, so index 0 is written as "1".
    auto number = [](int atom) { return std::to_string(atom + 1); };
    std::string text;
    std::string fixed;
    // Indices out of range are dropped without an error: {0, 4, 9} over five atoms gives "atoms:
    // 1,5".
    for (int atom : request.fixedAtoms)
        if (atom >= 0 && atom < n)
            fixed += (fixed.empty() ? "" : ",") + number(atom);
    if (!fixed.empty())
        text += "$fix\n   atoms: " + fixed + "\n";
    std::string held;
    for (const Request::Held& h : request.held) {
        // Only sets of 2, 3 or 4 atoms (distance, angle, dihedral) with a finite value and every
        // index in range are written; any other set is skipped.
        const size_t k = h.atoms.size();
        if (k < 2 || k > 4 || !std::isfinite(h.value) ||
            std::any_of(h.atoms.begin(), h.atoms.end(), [n](int a) { return a < 0 || a >= n; }))
            continue;
        held += k == 2 ? "   distance: " : k == 3 ? "   angle: " : "   dihedral: ";
        // Every atom is followed by ", ", so the value ends the line: atoms {0, 1} held at 1.5
        // give "   distance: 1, 2, 1.500000".
        for (int atom : h.atoms)
            held += number(atom) + ", ";
        char value[32];
        // Distances get six decimals, angles and dihedrals four.
        std::snprintf(value, sizeof value, k == 2 ? "%.6f" : "%.4f", h.value);
        held += std::string(value) + "\n";
    }
    if (!held.empty())
        text += "$constrain\n   force constant=1.0\n" + held;
    // When every constraint fails the checks, the text stays empty, so no file is written and no
    // --input flag is added.
    if (text.empty())
        return "";
    return text + "$end\n";
}

Outcome Xtb::run(const Request& request, ThreadJob& job) const {
    // All checks run before any folder is made: the request itself, element coverage up to
    // XTB_LAST_ELEMENT, then the program lookup.
    if (std::string why = checkRequest(request); !why.empty())
        throw std::runtime_error("Cannot compute this molecule: " + why);
    for (int z : request.atomicNumbers)
        if (z > XTB_LAST_ELEMENT)
            throw std::runtime_error(std::string(methodName(request.method)) +
                                     " has no parameters for " + elementLabel(z) + " (element " +
                                     std::to_string(z) + "); it covers hydrogen to radon");
    // An empty path means the executable was not found.
    const std::string program = findExecutable(executable);
    if (program.empty())
        throw std::runtime_error("The xtb program was not found (" + executable +
                                 "); install the package xtb (on Debian: sudo apt install xtb)");

    // From here on, the folder's destructor removes it on every exit, including each throw below,
    // unless keepFolder asked for it to be kept.
    WorkFolder folder("xtb");
    if (request.keepFolder)
        folder.keep();
    {
        // The stream is scoped so that it is closed before xtb starts; a failed flush reports a
        // failed write.
        std::ofstream input(folder.file(INPUT_FILE), std::ios::binary);
        input << writeXyz(request);
        if (!input.flush())
            throw std::runtime_error("cannot write the input of xtb in " + folder.path());
    }
    // The same function decides the --input flag in arguments(), so the file and the flag always
    // agree.
    if (const std::string constraints = constraintInput(request); !constraints.empty()) {
        std::ofstream input(folder.file(CONSTRAINT_FILE), std::ios::binary);
        input << constraints;
        if (!input.flush())
            throw std::runtime_error("cannot write the constraints of xtb in " + folder.path());
    }

    // The child's standard output and error are named as files in the folder, read back after it
    // exits.
    ChildProcess::Options options;
    options.executable = program;
    options.args = arguments(request, INPUT_FILE);
    options.folder = folder.path();
    options.stdoutFile = OUTPUT_FILE;
    options.stderrFile = ERROR_FILE;
    // A spinning OpenMP wait takes the cores from everything else on a busy machine.
    options.environment = {{"OMP_NUM_THREADS", std::to_string(threads())},
                           {"OMP_WAIT_POLICY", "PASSIVE"},
                           {"OMP_MAX_ACTIVE_LEVELS", "1"}};
    // xtb's threads keep large arrays on their stacks: the default per-thread stack ends a Hessian
    // of a drug-sized molecule with a segmentation fault. A stack size the user set is kept.
    if (!std::getenv("OMP_STACKSIZE"))
        options.environment.emplace_back("OMP_STACKSIZE", "1G");

    const std::string method = methodName(request.method);
    job.report("Computing with " + method);
    ChildProcess child(options);

    // Watches the program, and the optimisation log for each new step.
    const size_t atoms = request.atomicNumbers.size();
    // Every task except Charges moves atoms, so the log is watched and xtbopt.xyz is expected
    // afterwards.
    const bool optimising = request.task != Task::Charges;
    std::optional<ChildProcess::Exit> exit;
    uintmax_t logSize = 0;
    size_t stepsSeen = 0;
    auto lastLook = std::chrono::steady_clock::now();
    // Polls every 10 ms. The log is looked at once per 100 ms at most, and re-read only when its
    // size has changed. A stop request ends the child and throws, which also removes the folder
    // unless it is kept.
    for (;;) {
        exit = child.poll();
        if (exit)
            break;
        if (job.stopping()) {
            child.end();
            throw std::runtime_error("The calculation was stopped");
        }
        const auto now = std::chrono::steady_clock::now();
        if (optimising && now - lastLook > std::chrono::milliseconds(100)) {
            lastLook = now;
            std::error_code ec;
            // file_size fails until xtb creates the log; the error_code keeps that from throwing.
            const uintmax_t size = std::filesystem::file_size(folder.file("xtbopt.log"), ec);
            if (!ec && size != logSize) {
                logSize = size;
                std::vector<QC::Frame> frames = readFrames(folder.file("xtbopt.log"), atoms);
                // Only a larger frame count reports a step. A read that yields fewer frames, or
                // none, while xtb is still writing is ignored until the log grows.
                if (frames.size() > stepsSeen) {
                    stepsSeen = frames.size();
                    std::ostringstream line;
                    line << "Optimising with " << method << ": step " << stepsSeen;
                    // A frame without an energy (NaN) is reported without one.
                    if (!std::isnan(frames.back().energy))
                        line << ", E = " << std::fixed << std::setprecision(10)
                             << frames.back().energy << " Eh";
                    job.report(line.str());
                    job.publish(toFloat(frames.back().positions));
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Missing files read as empty text, so lastWords still works on whatever exists.
    const std::string output = readFile(folder.file(OUTPUT_FILE)).value_or("");
    const std::string errors = readFile(folder.file(ERROR_FILE)).value_or("");
    const std::string said = XtbOutput::lastWords(output, errors);
    // A signal, a non-zero exit, or an exit without xtb's normal-termination line in either stream
    // each fail, with xtb's own words attached.
    if (exit->signalled)
        fail("xtb " + exit->describe(), said);
    if (!exit->ok())
        fail("xtb failed (it " + exit->describe() + ")", said);
    const bool normal = output.find("normal termination of xtb") != std::string::npos ||
                        errors.find("normal termination of xtb") != std::string::npos;
    if (!normal)
        fail("xtb did not end normally", said);

    auto result = std::make_shared<QC::Result>();
    result->program = "xtb";
    result->version = XtbOutput::version(output);
    result->method = method;
    result->title = request.solvent.empty() ? method : method + " in " + request.solvent;
    result->atomicNumbers = request.atomicNumbers;
    result->charge = request.charge;
    result->multiplicity = request.multiplicity;
    result->finished = true;

    Outcome outcome;
    // NaN here means no "TOTAL ENERGY" line parsed.
    outcome.energy = XtbOutput::totalEnergy(output);
    if (std::isnan(outcome.energy))
        fail("xtb gave no total energy", said);
    result->totalEnergy = outcome.energy;

    if (optimising) {
        std::error_code ec;
        // xtb ends normally after an optimisation that ran out of cycles, and writes its last
        // geometry as if it were the optimum: only its output says otherwise.
        const size_t notConverged = output.find("FAILED TO CONVERGE GEOMETRY OPTIMIZATION");
        if (notConverged != std::string::npos ||
            std::filesystem::exists(folder.file("NOT_CONVERGED"), ec)) {
            std::string line;
            if (notConverged != std::string::npos) {
                // Cuts out the whole line holding the message, from after the previous newline (or
                // the start of the text) to before the next newline (or the end of the text).
                const size_t start = output.rfind('\n', notConverged);
                const size_t end = output.find('\n', notConverged);
                line = trimmed(
                    output.substr(start == std::string::npos ? 0 : start + 1,
                                  end == std::string::npos ? std::string::npos : end - start - 1));
            }
            // The message line replaces xtb's last words when found. When only the NOT_CONVERGED
            // file triggered this, lastWords is used instead.
            fail("The geometry optimisation did not converge", line.empty() ? said : line);
        }
        // The final geometry is the last frame of xtbopt.xyz; without one the run fails.
        std::vector<QC::Frame> final = readFrames(folder.file("xtbopt.xyz"), atoms);
        if (final.empty())
            fail("xtb wrote no optimised geometry", said);
        outcome.positions = final.back().positions;
        // The trajectory comes from the log. When the log is missing, or its last frame differs
        // from the final geometry, the final geometry is appended. The last frame always takes the
        // summary energy.
        result->frames = readFrames(folder.file("xtbopt.log"), atoms);
        if (result->frames.empty() || result->frames.back().positions != outcome.positions)
            result->frames.push_back(QC::Frame{outcome.positions, outcome.energy});
        result->frames.back().energy = outcome.energy;
    } else {
        // Charges leaves the geometry as given, with a single frame at the input positions.
        outcome.positions = request.positions;
        result->frames.push_back(QC::Frame{request.positions, outcome.energy});
    }

    if (request.task == Task::Frequencies) {
        // The displacements in g98.out are preferred; the vibspectrum fallback gives frequencies
        // and intensities only.
        result->vibrations =
            XtbOutput::vibrations(readFile(folder.file("g98.out")).value_or(""), atoms);
        if (result->vibrations.empty())
            result->vibrations =
                readVibspectrumFile(readFile(folder.file("vibspectrum")).value_or(""));
        if (result->vibrations.empty())
            fail("xtb wrote no vibrations", said);
    }

    // GFN-FF results are read from gfnff_charges and labelled "eeq"; the other methods' results
    // are read from charges and labelled "mulliken".
    const bool forceField = request.method == Method::GFNFF;
    const std::string chargesFile = forceField ? "gfnff_charges" : "charges";
    if (auto text = readFile(folder.file(chargesFile))) {
        std::vector<double> charges = XtbOutput::charges(*text);
        // A count other than the atom count, including an empty parse, discards the charges; only
        // the Charges task treats that as a failure.
        if (charges.size() == atoms)
            result->partialCharges.emplace_back(forceField ? "eeq" : "mulliken",
                                                std::move(charges));
    }
    if (request.task == Task::Charges && result->partialCharges.empty())
        fail("xtb wrote no partial charges", said);

    outcome.result = std::move(result);
    // The folder path is reported only when it survives this function.
    if (folder.isKept())
        outcome.folder = folder.path();
    // The final energy, in hartree with ten decimals.
    job.report(method + ": E = " + [&] {
        std::ostringstream e;
        e << std::fixed << std::setprecision(10) << outcome.energy;
        return e.str();
    }() + " Eh");
    return outcome;
}

} // namespace KV::Calc
