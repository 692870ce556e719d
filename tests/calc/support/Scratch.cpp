/*
 * Gives each calculation test its own folder under the system temporary directory, named by
 * process id and a counter. Its tmp subfolder stands in for $TMPDIR until the Scratch is
 * destroyed, when the old value comes back and the folder is removed. Tests write fake programs
 * into the root with script, see what runs left in tmp with leftovers, and build requests from
 * text with molecule. runPlainXtb runs xtb through the shell in a numbered subfolder of the root
 * and reads back the energy, optimised geometry and frequencies, which distances turns into pair
 * lengths for comparing geometries.
 */
#include "calc/support/Scratch.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <glm/geometric.hpp>

#include "calc/ChildProcess.h"
#include "model/PeriodicTable.h"

namespace fs = std::filesystem;

namespace KV::Calc::Testing {

namespace {
// Shared by every Scratch in the process; together with the pid it gives two Scratch objects in
// one run different folder names.
std::atomic<int> counter{0};
}

Scratch::Scratch() {
    root = fs::temp_directory_path() /
           ("kv-calc-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears anything an earlier process with the same pid left at this path, so each test starts
    // from an empty folder.
    fs::remove_all(root);
    tmp = root / "tmp";
    fs::create_directories(tmp);
    // The earlier $TMPDIR is saved so the destructor can restore it; when none was set, the
    // destructor unsets it instead.
    if (const char* old = std::getenv("TMPDIR")) {
        hadTmp = true;
        oldTmp = old;
    }
    ::setenv("TMPDIR", tmp.c_str(), 1);
}

Scratch::~Scratch() {
    if (hadTmp)
        ::setenv("TMPDIR", oldTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(root, ec);
}

std::vector<std::string> Scratch::leftovers() const {
    std::vector<std::string> names;
    // Lists only the direct children of tmp, so a folder left by a run counts as one name.
    for (const auto& entry : fs::directory_iterator(tmp))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string Scratch::script(const std::string& name, const std::string& body) const {
    const fs::path file = root / name;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // its permissions change; no newline is added after body.
    std::ofstream(file) << "#!/bin/sh\n" << body;
    // Replaces all permission bits with read, write and execute for the owner alone, which lets
    // the shell run the script.
    fs::permissions(file, fs::perms::owner_all);
    return file.string();
}

Request molecule(const std::string& rows) {
    Request request;
    std::istringstream in(rows);
    std::string symbol;
    double x, y, z;
    // Reading stops at the first row that is not a word and three numbers, so a trailing partial
    // row is dropped and "" gives an empty request; WATER gives atomic numbers 8, 1, 1.
    while (in >> symbol >> x >> y >> z) {
        request.atomicNumbers.push_back(int(PeriodicTable::bySymbol(symbol)->number));
        request.positions.emplace_back(x, y, z);
    }
    return request;
}

bool haveXtb() {
    return !findExecutable("xtb").empty();
}

PlainRun runPlainXtb(const Scratch& scratch, const Request& request,
                     const std::vector<std::string>& args) {
    // Static, so each call gets its own folder: plain-0, then plain-1, and so on.
    static std::atomic<int> runs{0};
    const fs::path dir = scratch.path() / ("plain-" + std::to_string(runs++));
    fs::create_directories(dir);
    {
        std::ofstream xyz(dir / "in.xyz");
        xyz.precision(10);
        // XYZ layout: the atom count, an empty comment line, then one "symbol x y z" row per atom
        // with fixed ten-digit coordinates.
        xyz << request.atomicNumbers.size() << "\n\n";
        for (size_t i = 0; i < request.atomicNumbers.size(); ++i)
            xyz << PeriodicTable::byNumber(uint32_t(request.atomicNumbers[i]))->symbol << ' '
                << std::fixed << request.positions[i].x << ' ' << request.positions[i].y << ' '
                << request.positions[i].z << '\n';
    }
    // The arguments are the test's own words, never user text.
    std::string command = "cd '" + dir.string() + "' && xtb in.xyz";
    for (const std::string& a : args)
        command += " " + a;
    command += " > out.txt 2> err.txt";
    PlainRun run;
    // A non-zero exit returns a run with ok false, zero energy and no positions.
    if (std::system(command.c_str()) != 0)
        return run;
    std::ifstream out(dir / "out.txt");
    for (std::string line; std::getline(out, line);) {
        // Each later match overwrites energy, so the last TOTAL ENERGY line wins; the number is
        // read after the 12-character label, e.g. "| TOTAL ENERGY -1.5 Eh |" gives -1.5.
        const size_t at = line.find("TOTAL ENERGY");
        if (at != std::string::npos)
            std::istringstream(line.substr(at + 12)) >> run.energy;
    }
    // The file is opened only if it exists, so positions stay empty when xtb wrote no optimised
    // geometry; the two getline calls skip the rest of the count line and the comment line.
    if (std::ifstream opt(dir / "xtbopt.xyz"); opt) {
        size_t n = 0;
        std::string line;
        opt >> n;
        std::getline(opt, line);
        std::getline(opt, line);
        std::string symbol;
        double x, y, z;
        for (size_t i = 0; i < n && opt >> symbol >> x >> y >> z; ++i)
            run.positions.emplace_back(x, y, z);
    }
    if (std::ifstream vib(dir / "vibspectrum"); vib) {
        for (std::string line; std::getline(vib, line);) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string s; words >> s;)
                w.push_back(s);
            // Keeps rows with at least six words that do not start with '#' and do not end in "-",
            // reading the frequency as the fourth word from the end.
            if (w.size() >= 6 && w[0][0] != '#' && w.back() != "-")
                run.frequencies.push_back(std::stod(w[w.size() - 4]));
        }
    }
    // Set even when no energy line or geometry was found; only the shell's exit status decides ok.
    run.ok = true;
    return run;
}

// Pairs come in the order (0,1), (0,2), …, (1,2), …, so n positions give n(n-1)/2 values, e.g. 3
// for water; the lengths do not change when a geometry is moved or rotated as a whole.
std::vector<double> distances(const std::vector<glm::dvec3>& positions) {
    std::vector<double> d;
    for (size_t i = 0; i < positions.size(); ++i)
        for (size_t j = i + 1; j < positions.size(); ++j)
            d.push_back(glm::distance(positions[i], positions[j]));
    return d;
}

} // namespace KV::Calc::Testing
