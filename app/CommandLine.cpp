#include "app/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "io/Registry.h"

namespace {

const char* const PRODUCT_NAME = "Korvane";
const char* const PRODUCT_VERSION = "2.0.0";
// Status of a command line that cannot be used.
const int STATUS_USAGE = 2;

enum class Option { Help, Version, Convert, Charge, Multiplicity, Keywords, Clean };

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
};

const OptionInfo* findLong(const std::string& name) {
    for (const OptionInfo& info : OPTIONS) {
        if (name == info.longName) {
            return &info;
        }
    }
    return nullptr;
}

const OptionInfo* findShort(char name) {
    for (const OptionInfo& info : OPTIONS) {
        if (info.shortName != 0 && info.shortName == name) {
            return &info;
        }
    }
    return nullptr;
}

std::string names(const OptionInfo& info) {
    std::string text;
    if (info.shortName != 0) {
        text = std::string("-") + info.shortName + ", ";
    }
    text += std::string("--") + info.longName;
    if (info.valueCount > 0) {
        text += std::string(" ") + info.values;
    }
    return text;
}

// A whole decimal number in the range of int; nothing for anything else.
std::optional<int> toInt(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv) {
    CommandLine line;
    if (argc > 0 && argv[0] && argv[0][0] != '\0') {
        const std::string zero = argv[0];
        const size_t slash = zero.find_last_of('/');
        line.program = slash == std::string::npos ? zero : zero.substr(slash + 1);
    }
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
        while (static_cast<int>(values.size()) < info.valueCount && i + 1 < argc) {
            values.emplace_back(argv[++i]);
        }
        if (static_cast<int>(values.size()) < info.valueCount) {
            fail(std::string("Option '") + info.longName + "' requires " +
                 (info.valueCount == 1 ? std::string("a value.") : "two values."));
            return;
        }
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
        }
    };

    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg[1] == '-') {
            std::string name = arg.substr(2);
            std::optional<std::string> inlined;
            if (const size_t equals = name.find('='); equals != std::string::npos) {
                inlined = name.substr(equals + 1);
                name.resize(equals);
            }
            const OptionInfo* info = findLong(name);
            if (!info) {
                fail("Unknown long option '" + name + "'");
            } else if (inlined && info->valueCount != 1) {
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

    if (!line.convert) {
        for (const OptionInfo& info : OPTIONS) {
            const bool given = (info.option == Option::Charge && line.charge) ||
                               (info.option == Option::Multiplicity && line.multiplicity) ||
                               (info.option == Option::Keywords && line.keywords) ||
                               (info.option == Option::Clean && line.clean);
            if (given) {
                fail(std::string("Option '") + info.longName + "' is used only with --convert.");
            }
        }
    } else if (!line.files.empty()) {
        fail("Unexpected parameter '" + line.files.front() + "' with --convert.");
    }
    return line;
}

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
            if (info.valueCount > 0) {
                out << ' ' << info.values;
            }
        }
        out << ']';
        width = std::max(width, names(info).size());
    }
    out << " [input file...]\n";
    for (const OptionInfo& info : OPTIONS) {
        std::string text = names(info);
        text.resize(width, ' ');
        out << "  " << text << '\t' << info.description << '\n';
    }
    // The formats come from the registry that the converter and the file dialogs use.
    out << "\nFormats (chosen by the extension of the file name):\n";
    out << KV::IO::helpFormatList();
    return out.str();
}

std::optional<int> CommandLine::answer(std::ostream& err) const {
    if (!error.empty()) {
        err << error << '\n' << usage() << std::flush;
        return STATUS_USAGE;
    }
    if (help) {
        err << usage() << std::flush;
        return 0;
    }
    if (version) {
        err << PRODUCT_NAME << ' ' << PRODUCT_VERSION << '\n' << std::flush;
        return 0;
    }
    return std::nullopt;
}
