/*
 * Reads the process arguments into a CommandLine, builds the usage text, and answers help, version
 * and errors with an exit status. One table of options drives everything: lookup by long or short
 * name, the synopsis, and the described lines of the usage. parse walks argv once and hands each
 * recognised option, with any values that follow it, to a lambda that fills the matching field.
 * Only the first error met is kept. After the walk, parse checks which options belong only with
 * --convert, --orbital or --optimise, and answer then turns the result into output and a status,
 * or into nothing when the program should go on.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "Version.h"
#include "io/Registry.h"

namespace {

// The name printed before the version number by answer.
const char* const PRODUCT_NAME = "Korvane";
// Status of a command line that cannot be used.
const int STATUS_USAGE = 2;

// One entry for each row of OPTIONS; take switches on it to choose which field of the line to
// fill.
enum class Option {
    Help,
    Version,
    Convert,
    Charge,
    Multiplicity,
    Keywords,
    Clean,
    Optimise,
    Solvent,
    Frequencies,
    Orbital,
    Grid,
    Conformers
};

// valueCount counts only the values that take requires. optimise and conformers have 0 there and
// read their optional value themselves, so their `values` text, in brackets, serves the usage
// alone.
struct OptionInfo {
    Option option;
    char shortName; // 0 when there is none
    const char* longName;
    const char* values; // names of the values it takes, empty for a switch
    int valueCount;
    const char* description;
};

// Every option, in the order the usage lists them.
const OptionInfo OPTIONS[] = {
    {Option::Help, 'h', "help", "", 0, "Print usage."},
    {Option::Version, 'v', "version", "", 0, "Print version."},
    {Option::Convert, 0, "convert", "INPUT OUTPUT", 2,
     "Convert INPUT to OUTPUT, each in the format of its extension, and exit. INPUT may also "
     "be smiles:TEXT, the molecule of a SMILES string built in 3D."},
    {Option::Charge, 0, "charge", "N", 1, "Total charge of the molecule written by --convert."},
    {Option::Multiplicity, 0, "multiplicity", "M", 1,
     "Spin multiplicity of the molecule written by --convert."},
    {Option::Keywords, 0, "keywords", "TEXT", 1,
     "Calculation keywords of the input file written by --convert."},
    {Option::Clean, 0, "clean", "", 0,
     "Clean up the geometry with the force field before --convert writes it."},
    {Option::Optimise, 0, "optimise", "[gfn2|gfn1|gfnff]", 0,
     "Optimise the geometry with xtb (GFN2-xTB unless another method is named) before "
     "--convert writes it, and print the final energy."},
    {Option::Solvent, 0, "solvent", "NAME", 1,
     "Implicit solvent (ALPB) of the optimisation, as xtb names it: water, methanol, ..."},
    {Option::Frequencies, 0, "frequencies", "", 0,
     "Compute the vibrations at the optimised geometry; a .cjson OUTPUT keeps them."},
    {Option::Orbital, 0, "orbital", "homo|lumo|N|density", 1,
     "The orbital (N from 1) or the electron density that a .cube OUTPUT holds, evaluated "
     "from the orbitals of INPUT."},
    {Option::Grid, 0, "grid", "coarse|medium|fine", 1,
     "How finely the grid of --orbital samples the molecule (medium unless given)."},
    {Option::Conformers, 0, "conformers", "[N]", 0,
     "Write at most N (10 unless given) distinct conformers of INPUT, lowest MMFF94 energy "
     "first, to an SD file OUTPUT with their energies in kcal/mol (MMFF94_ENERGY)."},
};

// A linear search over the table. The name arrives without its dashes and without any "=value";
// nullptr means the option is unknown.
const OptionInfo* findLong(const std::string& name) {
    for (const OptionInfo& info : OPTIONS) {
        if (name == info.longName) {
            return &info;
        }
    }
    return nullptr;
}

// The shortName != 0 test keeps a zero character from matching an option that has no short name.
const OptionInfo* findShort(char name) {
    for (const OptionInfo& info : OPTIONS) {
        if (info.shortName != 0 && info.shortName == name) {
            return &info;
        }
    }
    return nullptr;
}

// For example, Help gives "-h, --help" and Convert gives "--convert INPUT OUTPUT"; usage pads
// these to the widest one.
std::string names(const OptionInfo& info) {
    std::string text;
    if (info.shortName != 0) {
        text = std::string("-") + info.shortName + ", ";
    }
    text += std::string("--") + info.longName;
    if (info.values[0] != '\0') {
        text += std::string(" ") + info.values;
    }
    return text;
}

// A whole decimal number in the range of int; nothing for anything else.
std::optional<int> toInt(const std::string& text) {
    // Without this test, strtol would read "" as 0 with end at the terminator, and an empty value
    // would pass as zero.
    if (text.empty()) {
        return std::nullopt;
    }
    // errno is cleared so that an ERANGE seen afterwards can only come from this call.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // *end rejects trailing text such as "3x". The range test matters where long is wider than
    // int: "3000000000" fits a 64-bit long but not int. strtol accepts a sign, so "-1" is a valid
    // charge.
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

// parse never stops early on a bad argument: it records the message in error and keeps walking, so
// the returned line is always complete.
CommandLine CommandLine::parse(int argc, const char* const* argv) {
    CommandLine line;
    // program keeps its default when argv[0] is missing or empty; otherwise it is the part after
    // the last slash, so "/usr/bin/korvane" gives "korvane".
    if (argc > 0 && argv[0] && argv[0][0] != '\0') {
        const std::string zero = argv[0];
        const size_t slash = zero.find_last_of('/');
        line.program = slash == std::string::npos ? zero : zero.substr(slash + 1);
    }
    // Only the first message is kept, so later mistakes never hide the earliest one.
    auto fail = [&line](const std::string& message) {
        if (line.error.empty()) {
            line.error = message;
        }
    };
    // Takes the values of `info`, which follow at argument `i`; the "=value" form is allowed
    // for options with one value.
    auto take = [&](const OptionInfo& info, int& i, const std::optional<std::string>& inlined) {
        std::vector<std::string> values;
        if (inlined) {
            values.push_back(*inlined);
        }
        // Values are taken by advancing i, the outer loop's index, so those words are not read
        // again as options or files. A word is taken whatever it looks like: in "--keywords
        // --clean", "--clean" becomes the keywords.
        while (static_cast<int>(values.size()) < info.valueCount && i + 1 < argc) {
            values.emplace_back(argv[++i]);
        }
        // For example, "--convert a.xyz" as the last words yields one value of two and the error
        // "requires two values."
        if (static_cast<int>(values.size()) < info.valueCount) {
            fail(std::string("Option '") + info.longName + "' requires " +
                 (info.valueCount == 1 ? std::string("a value.") : "two values."));
            return;
        }
        // On a failed conversion the target stays unset, and the error names the rejected word.
        auto number = [&](std::optional<int>& target) {
            if (std::optional<int> value = toInt(values[0])) {
                target = value;
            } else {
                fail("'" + values[0] + "' is not a correct numeric value for option '" +
                     info.longName + "'.");
            }
        };
        switch (info.option) {
        case Option::Help:
            line.help = true;
            break;
        case Option::Version:
            line.version = true;
            break;
        case Option::Convert:
            // The second --convert still overwrites both files; only the error remembers the
            // repeat.
            if (line.convert) {
                fail("Option 'convert' can be given only once.");
            }
            line.convert = true;
            line.convertInput = values[0];
            line.convertOutput = values[1];
            break;
        case Option::Charge:
            number(line.charge);
            break;
        case Option::Multiplicity:
            number(line.multiplicity);
            break;
        case Option::Keywords:
            line.keywords = values[0];
            break;
        case Option::Clean:
            line.clean = true;
            break;
        case Option::Optimise:
            // The method is an optional value: taken when the next word names one.
            line.optimise = "gfn2";
            // An inlined method is taken as written and judged below, so "--optimise=foo" fails.
            // The next word, by contrast, is taken only when it names a method, so "--optimise
            // a.xyz" leaves a.xyz as a file.
            if (inlined) {
                line.optimise = *inlined;
            } else if (i + 1 < argc && argv[i + 1] &&
                       (std::string(argv[i + 1]) == "gfn2" || std::string(argv[i + 1]) == "gfn1" ||
                        std::string(argv[i + 1]) == "gfnff")) {
                line.optimise = argv[++i];
            }
            if (*line.optimise != "gfn2" && *line.optimise != "gfn1" && *line.optimise != "gfnff") {
                fail("'" + *line.optimise + "' is not a method of option 'optimise'.");
            }
            break;
        case Option::Solvent:
            line.solvent = values[0];
            break;
        case Option::Frequencies:
            line.frequencies = true;
            break;
        case Option::Orbital:
            line.orbital = values[0];
            // A number counts only from 1: "0" and "-2" are rejected, while "3" is accepted.
            if (values[0] != "homo" && values[0] != "lumo" && values[0] != "density" &&
                !(toInt(values[0]) && *toInt(values[0]) >= 1)) {
                fail("'" + values[0] + "' is not an orbital of option 'orbital'.");
            }
            break;
        case Option::Conformers: {
            // The count is an optional value: taken when the next word is a number.
            line.conformers = 10;
            std::optional<std::string> count = inlined;
            // The next word is taken only when it parses as an int, so "--conformers -3" consumes
            // "-3" and then fails the check below, while "--conformers a.sdf" leaves the file
            // alone and keeps 10.
            if (!count && i + 1 < argc && argv[i + 1] && toInt(argv[i + 1])) {
                count = argv[++i];
            }
            if (count) {
                const auto n = toInt(*count);
                if (!n || *n < 1) {
                    fail("'" + *count + "' is not a number of option 'conformers'.");
                } else {
                    line.conformers = *n;
                }
            }
            break;
        }
        case Option::Grid:
            line.grid = values[0];
            if (values[0] != "coarse" && values[0] != "medium" && values[0] != "fine") {
                fail("'" + values[0] + "' is not a grid of option 'grid'.");
            }
            break;
        }
    };

    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        // "-" alone and every word after "--" are files, not options.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg[1] == '-') {
            std::string name = arg.substr(2);
            std::optional<std::string> inlined;
            // The split is at the first '=', so "--charge=-1" gives the name "charge" and the
            // value "-1". "--charge=" gives an empty value, which toInt rejects.
            if (const size_t equals = name.find('='); equals != std::string::npos) {
                inlined = name.substr(equals + 1);
                name.resize(equals);
            }
            const OptionInfo* info = findLong(name);
            if (!info) {
                fail("Unknown long option '" + name + "'");
            } else if (inlined && info->valueCount != 1 && info->option != Option::Optimise &&
                       info->option != Option::Conformers) {
                fail("Option '" + name + "' does not take a value with '='.");
            } else {
                take(*info, i, inlined);
            }
        } else {
            // Short switches may be combined, as in "-hv".
            for (size_t k = 1; k < arg.size(); ++k) {
                const OptionInfo* info = findShort(arg[k]);
                if (!info) {
                    fail(std::string("Unknown option '") + arg[k] + "'");
                    break;
                }
                take(*info, i, std::nullopt);
            }
        }
    }

    // Without --convert, every modifier given is an error; since fail keeps the first, the one
    // reported is the earliest in OPTIONS order.
    if (!line.convert) {
        for (const OptionInfo& info : OPTIONS) {
            const bool given = (info.option == Option::Charge && line.charge) ||
                               (info.option == Option::Multiplicity && line.multiplicity) ||
                               (info.option == Option::Keywords && line.keywords) ||
                               (info.option == Option::Clean && line.clean) ||
                               (info.option == Option::Optimise && line.optimise) ||
                               (info.option == Option::Solvent && line.solvent) ||
                               (info.option == Option::Frequencies && line.frequencies) ||
                               (info.option == Option::Orbital && line.orbital) ||
                               (info.option == Option::Grid && line.grid) ||
                               (info.option == Option::Conformers && line.conformers);
            if (given) {
                fail(std::string("Option '") + info.longName + "' is used only with --convert.");
            }
        }
    } else if (!line.files.empty()) {
        fail("Unexpected parameter '" + line.files.front() + "' with --convert.");
    } else if (line.grid && !line.orbital) {
        fail("Option 'grid' is used only with --orbital.");
    } else if (!line.optimise && (line.solvent || line.frequencies)) {
        fail(std::string("Option '") + (line.solvent ? "solvent" : "frequencies") +
             "' is used only with --optimise.");
    }
    return line;
}

// The synopsis shows the short name where there is one, else the long name with its values, giving
// " [-h] [-v] [--convert INPUT OUTPUT] ...". width is the longest names() text, used to align the
// descriptions.
std::string CommandLine::usage() const {
    std::ostringstream out;
    out << "Usage: " << program;
    size_t width = 0;
    for (const OptionInfo& info : OPTIONS) {
        out << " [";
        if (info.shortName != 0) {
            out << '-' << info.shortName;
        } else {
            out << "--" << info.longName;
            if (info.values[0] != '\0') {
                out << ' ' << info.values;
            }
        }
        out << ']';
        width = std::max(width, names(info).size());
    }
    out << " [input file...]\n";
    for (const OptionInfo& info : OPTIONS) {
        std::string text = names(info);
        // width is the maximum over all rows, so resize only pads with spaces and never cuts.
        text.resize(width, ' ');
        out << "  " << text << '\t' << info.description << '\n';
    }
    // The formats come from the registry that the converter and the file dialogs use.
    out << "\nFormats (chosen by the extension of the file name):\n";
    out << KV::IO::helpFormatList();
    return out.str();
}

// Error is checked before help, so "--help --bogus" prints the error and usage on err with status
// 2. Help is checked before version, and a conversion returns nothing here so that the caller runs
// it.
std::optional<int> CommandLine::answer(std::ostream& out, std::ostream& err) const {
    if (!error.empty()) {
        err << error << '\n' << usage() << std::flush;
        return STATUS_USAGE;
    }
    if (help) {
        out << usage() << std::flush;
        return 0;
    }
    if (version) {
        err << PRODUCT_NAME << ' ' << KV::VERSION << '\n' << std::flush;
        return 0;
    }
    return std::nullopt;
}
