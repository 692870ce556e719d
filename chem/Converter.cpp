// The command-line converter.
#include "Converter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <memory>

namespace KV::Chem {

namespace {

// Usage errors (a bad option, a missing value, the wrong number of files) exit with 2; failures to
// read or write a file exit with 1.
constexpr int EXIT_USAGE = 2;

// Accepts only a whole decimal string: empty text, trailing characters ("3x" stops strtol at 'x'),
// overflow reported through errno and values beyond half the int range all fail and leave `value`
// untouched.
bool parseInt(const std::string& text, int& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < INT_MIN / 2 || v > INT_MAX / 2)
        return false;
    value = int(v);
    return true;
}

// Turns a failed read into the words after "input: "; for the remaining statuses the reader's own
// error is used when it has one.
std::string statusReason(const ReadResult& r) {
    switch (r.status) {
    case FileStatus::CannotOpen:
        return "cannot open it" + (r.error.empty() ? std::string() : ": " + r.error);
    case FileStatus::NewerVersion:
        return "it was created by a newer version of Korvane";
    case FileStatus::AtomLimit:
        return "it holds more atoms than the atom limit";
    case FileStatus::BondLimit:
        return "it holds more bonds than the bond limit";
    default:
        return r.error.empty() ? "it is not a valid molecule file" : r.error;
    }
}

} // namespace

// Only the first argument is looked at, so "--convert" later on the line counts as an unknown
// option.
bool wantsConversion(const std::vector<std::string>& args) {
    return !args.empty() && args[0] == "--convert";
}

ReadResult readInput(const std::string& input, const Model& model) {
    return readMoleculeFile(input, model);
}

int runConverter(const std::vector<std::string>& args, const std::string& resourceDir,
                 std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    WriteOptions options;
    bool spinGiven = false;
    // Starts past "--convert" when it leads; each later word is an option, an option's value or a
    // file.
    for (size_t i = wantsConversion(args) ? 1 : 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following argument as the value and advances i, so the loop does not see it
        // again; false when the option is last.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--charge" || a == "--multiplicity") {
            int n = 0;
            if (!value(v) || !parseInt(v, n)) {
                err << "korvane: " << a << " needs a whole number\n";
                return EXIT_USAGE;
            }
            (a == "--charge" ? options.charge : options.multiplicity) = n;
            // Remembered only so that a warning can be given when the output format is not a
            // quantum-chemistry input.
            spinGiven = true;
        } else if (a == "--keywords") {
            if (!value(v)) {
                err << "korvane: --keywords needs a text\n";
                return EXIT_USAGE;
            }
            options.keywords = v;
            spinGiven = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            err << "korvane: unknown option " << a << "\n";
            return EXIT_USAGE;
        } else {
            files.push_back(a);
        }
    }
    // Exactly two non-option words, taken in order as input and output.
    if (files.size() != 2) {
        err << "korvane: --convert needs an input and an output file\n";
        return EXIT_USAGE;
    }
    const std::string& input = files[0];
    const std::string& output = files[1];

    // Both extensions are checked before the model is built, so an unsupported format fails
    // without loading the configuration.
    const FormatInfo* inFormat = formatForPath(input);
    if (!inFormat || !inFormat->canRead) {
        err << input << ": Korvane does not read files with this extension\n";
        return 1;
    }
    const FormatInfo* outFormat = formatForPath(output);
    if (!outFormat || !outFormat->canWrite) {
        err << output << ": Korvane does not write files with this extension\n";
        return 1;
    }
    if (spinGiven && !outFormat->quantumInput)
        err << output
            << ": charge, multiplicity and keywords apply only to quantum-chemistry "
               "inputs and are not written\n";

    Settings settings;
    std::unique_ptr<Model> model;
    try {
        // Building the model can throw; the error is reported against resourceDir + "/config".
        model = std::make_unique<Model>(resourceDir, "config", settings);
    } catch (const std::exception& e) {
        err << resourceDir << "/config: " << e.what() << "\n";
        return 1;
    }

    ReadResult read;
    try {
        read = readInput(input, *model);
    } catch (const std::exception& e) {
        err << input << ": " << e.what() << "\n";
        return 1;
    }
    if (!read.ok()) {
        err << input << ": " << statusReason(read) << "\n";
        return 1;
    }
    // Notes go to the error stream but do not change the exit code.
    for (const std::string& note : read.notes)
        err << input << ": note: " << note << "\n";

    options.title = read.title;
    // Without a title the file name stands in: "/tmp/ethanol.mol" gives "ethanol". With no '/',
    // npos + 1 is 0 and the whole name is kept; with no '.', the whole name remains.
    if (options.title.empty()) {
        const std::string name = input.substr(input.find_last_of('/') + 1);
        options.title = name.substr(0, name.rfind('.'));
    }
    const std::string error = writeMoleculeFile(output, *outFormat, read.fragment, options);
    if (!error.empty()) {
        err << output << ": " << error << "\n";
        return 1;
    }
    out << "Wrote " << read.fragment.first.size() << " atoms and " << read.fragment.second.size()
        << " bonds to " << output << "\n";
    return 0;
}

} // namespace KV::Chem
