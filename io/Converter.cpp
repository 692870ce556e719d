// The command-line converter: any format the registry reads (or a SMILES string) into any format
// it writes.
#include "io/Converter.h"
#include "io/ConformerFile.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "calc/Foreground.h"
#include "calc/Molecule.h"
#include "calc/Xtb.h"
#include "chem/CleanUp.h"
#include "chem/Conformers.h"
#include "chem/Perception.h"
#include "chem/Smiles.h"
#include "qc/Volume.h"
#include "qc/Wavefunction.h"

namespace KV::IO {

using Chem::CleanUp;
using Chem::ModelCleanUp;

namespace {

// Exit status for a malformed command line; failures in reading, computing or writing return 1
// instead.
constexpr int EXIT_USAGE = 2;

// Accepts only a whole decimal number with nothing after it, e.g. "12x" fails the end check, and
// refuses values beyond half of int's range as well as those that overflow long.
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

// The reason that follows "input: " in the error line; the default case covers every other status
// and prefers the reader's own error text when there is one.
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

// Runs xtb on the fragment and puts the optimised geometry in place; the result (steps,
// vibrations, charges) goes to the writer. Prints the energy; returns 0, 1 for a failed
// calculation, or 128 plus the signal that stopped it.
int optimiseFragment(Fragment& fragment, Calc::Method method, std::optional<int> charge,
                     std::optional<int> multiplicity, const std::string& solvent, bool frequencies,
                     const std::string& input, WriteOptions& options, std::ostream& out,
                     std::ostream& err) {
    std::string error;
    // requestFor reports a problem through `error`, not through its return value, so `error` is
    // checked before the request is used.
    Calc::Request request = Calc::requestFor(fragment.first, charge, multiplicity, error);
    if (!error.empty()) {
        err << input << ": " << error << "\n";
        return 1;
    }
    request.method = method;
    request.solvent = solvent;
    request.task = frequencies ? Calc::Task::Frequencies : Calc::Task::Optimise;
    Calc::Calculation job(std::make_shared<Calc::Xtb>(), request);
    // A nonzero result is the signal that stopped the job, turned into the shell's convention,
    // e.g. signal 2 gives exit status 130.
    if (const int signal = Calc::runInForeground(job); signal != 0) {
        err << input << ": the calculation was stopped\n";
        return 128 + signal;
    }
    if (job.failed()) {
        err << input << ": " << job.failure() << "\n";
        return 1;
    }
    const Calc::Outcome& outcome = job.outcome();
    // Positions are copied by index up to the shorter list, so atoms without an optimised position
    // keep their old one.
    for (size_t i = 0; i < fragment.first.size() && i < outcome.positions.size(); ++i)
        fragment.first[i]->position = glm::vec3(outcome.positions[i]);
    options.results = outcome.result;
    // The writer gets the charge and multiplicity of the request the calculation ran with.
    options.charge = request.charge;
    options.multiplicity = request.multiplicity;
    // Fixed notation, ten decimals, whatever the locale.
    char energy[64];
    // to_chars ignores the locale and writes no terminator, so written.ptr marks where the digits
    // end.
    const auto written =
        std::to_chars(energy, energy + sizeof energy, outcome.energy, std::chars_format::fixed, 10);
    out << "E = " << std::string_view(energy, size_t(written.ptr - energy)) << " Eh" << std::endl;
    return 0;
}

} // namespace

bool wantsConversion(const std::vector<std::string>& args) {
    // Only the first argument is looked at: "korvane in.xyz --convert" is not a conversion.
    return !args.empty() && args[0] == "--convert";
}

bool isSmilesInput(const std::string& input) {
    // True only when the input begins with SMILES_INPUT_PREFIX; the rest of the text is then
    // SMILES, not a path.
    return input.rfind(SMILES_INPUT_PREFIX, 0) == 0;
}

// `--charge` is the molecule's total charge. A file of bare coordinates (XYZ) has its bonds and
// formal charges perceived again to reach it; formal charges that a file or a SMILES string
// gives must add up to it. Returns "" or why they do not.
std::string applyTotalCharge(ReadResult& read, const std::string& input, const Model& model,
                             int charge) {
    // A SMILES input has no format, so only an .xyz path takes the branch that perceives again.
    const Format* format = isSmilesInput(input) ? nullptr : formatForPath(input);
    if (format && format->id == "xyz") {
        // Charges and bonds from the first read are dropped, so perception starts from bare
        // coordinates with the requested total.
        for (const AtomPtr& atom : read.fragment.first)
            atom->charge = 0;
        read.fragment.second.clear();
        const Chem::Perceived perceived = Chem::perceive(read.fragment, model, charge);
        // The first perception's notes were for a neutral molecule.
        std::erase_if(read.notes, [](const std::string& note) {
            return note.rfind("the perceived formal charges", 0) == 0 ||
                   note.find("left with an unpaired electron") != std::string::npos;
        });
        // One radical, for instance, gives the note "1 atom was left with an unpaired electron".
        if (perceived.radicals > 0)
            read.notes.push_back(std::to_string(perceived.radicals) +
                                 (perceived.radicals == 1 ? " atom was" : " atoms were") +
                                 " left with an unpaired electron");
        // A total that perception cannot reach is only a note: the XYZ branch never returns a
        // disagreement.
        if (!perceived.chargeReached)
            read.notes.push_back("the perceived formal charges add up to " +
                                 std::to_string(perceived.charge) + ", not " +
                                 std::to_string(charge));
        return {};
    }
    // A molecule without formal charges takes the total as given (an ionised molecule for a
    // quantum-chemistry input).
    int64_t sum = 0;
    // `charged` tells a fragment with no formal charges from one whose charges cancel: with +1 and
    // -1 the sum is 0, so --charge 1 is refused, while an all-neutral fragment accepts any
    // --charge.
    bool charged = false;
    for (const AtomPtr& atom : read.fragment.first) {
        sum += atom->charge;
        charged = charged || atom->charge != 0;
    }
    if (charged && sum != charge)
        return "its formal charges add up to " + std::to_string(sum) + ", but --charge gives " +
               std::to_string(charge);
    return {};
}

// A path goes to the registry's reader; a SMILES string is built in 3D here and held to the same
// atom and bond limits from the model's settings.
ReadResult readInput(const std::string& input, const Model& model) {
    if (!isSmilesInput(input))
        return readMoleculeFile(input, model);
    ReadResult result;
    const std::string smiles = input.substr(SMILES_INPUT_PREFIX.size());
    Chem::Built built = Chem::smilesTo3D(smiles, model);
    if (!built.ok()) {
        result.status = FileStatus::Invalid;
        result.error = built.error;
        return result;
    }
    if (built.fragment.first.size() > size_t(model.settings.maxAtoms)) {
        result.status = FileStatus::AtomLimit;
        return result;
    }
    if (built.fragment.second.size() > size_t(model.settings.maxBonds)) {
        result.status = FileStatus::BondLimit;
        return result;
    }
    result.fragment = std::move(built.fragment);
    result.notes = std::move(built.notes);
    // The title is whatever follows the first space or tab, e.g. "CCO ethanol" gives "ethanol";
    // smilesTo3D was given the whole text, title included.
    const size_t space = smiles.find_first_of(" \t");
    result.title = space == std::string::npos ? "" : smiles.substr(space + 1);
    return result;
}

// Runs the clean-up in rounds until it converges, stops being ready or has used MAX_STEPS steps in
// total; each round is given only the steps left, e.g. with 300 done the next round gets MAX_STEPS
// - 300.
bool cleanUpFragment(Fragment& fragment, std::string& summary, std::string& error) {
    CleanUp cleanUp(fragment);
    while (cleanUp.ready() && !cleanUp.converged() && cleanUp.steps() < ModelCleanUp::MAX_STEPS)
        cleanUp.run(ModelCleanUp::MAX_STEPS - cleanUp.steps());
    // A clean-up that never became ready leaves the positions untouched and still returns true
    // with a summary.
    if (cleanUp.ready()) {
        if (!std::isfinite(cleanUp.energy())) {
            error = "the clean-up gave no finite energy (are two atoms in the same place?)";
            return false;
        }
        const std::vector<glm::vec3> positions = cleanUp.positions();
        // Every position is checked before any is applied, so a failure leaves the fragment as it
        // was.
        for (const glm::vec3& p : positions)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                error = "the clean-up gave coordinates that are not finite numbers";
                return false;
            }
        for (size_t i = 0; i < fragment.first.size() && i < positions.size(); ++i)
            fragment.first[i]->position = positions[i];
    }
    summary = Chem::describeCleanUp(cleanUp.forceField(), cleanUp.converged(), cleanUp.steps(),
                                    cleanUp.energy());
    // The summary is appended after "; " in the final message, so its first letter is made lower
    // case.
    if (!summary.empty())
        summary[0] = char(std::tolower(static_cast<unsigned char>(summary[0])));
    return true;
}

// A coordinate that is not a finite number is never written.
bool finitePositions(const Fragment& fragment) {
    // Checks all three coordinates of every atom; one NaN or infinity anywhere stops the write.
    for (const AtomPtr& atom : fragment.first)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(atom->position[k]))
                return false;
    return true;
}

// Fills a Conversion from the arguments, skipping a leading "--convert". An option that takes a
// value consumes the next argument; any other argument that starts with '-', apart from "-"
// itself, is unknown; everything else is a file, and exactly two are needed.
int runConverter(const std::vector<std::string>& args, const std::string& resourceDir,
                 std::ostream& out, std::ostream& err) {
    Conversion c;
    std::vector<std::string> files;
    for (size_t i = wantsConversion(args) ? 1 : 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it; false when the option
        // is the last argument.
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
            (a == "--charge" ? c.charge : c.multiplicity) = n;
        } else if (a == "--keywords") {
            if (!value(v)) {
                err << "korvane: --keywords needs a text\n";
                return EXIT_USAGE;
            }
            c.keywords = v;
        } else if (a == "--clean") {
            c.clean = true;
        } else if (a == "--optimise") {
            // The method is optional and defaults to GFN2-xTB.
            Calc::Method method = Calc::Method::GFN2;
            // An empty string stands for the default method; the next argument is taken as the
            // method only when methodFromKey knows it, so "--optimise in.xyz out.sdf" leaves
            // in.xyz as a file.
            c.optimise = "";
            if (i + 1 < args.size() && Calc::methodFromKey(args[i + 1], method))
                c.optimise = args[++i];
        } else if (a == "--solvent") {
            if (!value(v)) {
                err << "korvane: --solvent needs a name\n";
                return EXIT_USAGE;
            }
            c.solvent = v;
        } else if (a == "--conformers") {
            // The count is optional and defaults to 10.
            c.conformers = 10;
            int n = 0;
            // The next argument is consumed only when it parses as a whole number, so an input
            // file named, say, "5" would be read as the count; a negative count is caught later.
            if (i + 1 < args.size() && parseInt(args[i + 1], n)) {
                ++i;
                c.conformers = n;
            }
        } else if (a == "--frequencies") {
            c.frequencies = true;
        } else if (a == "--orbital") {
            if (!value(v)) {
                err << "korvane: --orbital needs homo, lumo, density or a number\n";
                return EXIT_USAGE;
            }
            c.orbital = v;
        } else if (a == "--grid") {
            if (!value(v)) {
                err << "korvane: --grid needs coarse, medium or fine\n";
                return EXIT_USAGE;
            }
            c.grid = v;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            err << "korvane: unknown option " << a << "\n";
            return EXIT_USAGE;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        err << "korvane: --convert needs an input and an output file\n";
        return EXIT_USAGE;
    }
    c.input = files[0];
    c.output = files[1];
    // The checks that need all the options together are made in the overload that runs the
    // conversion.
    return runConverter(c, resourceDir, out, err);
}

// Validates the options, checks the formats, loads the model, reads the input and settles its
// charge; then it may clean up and optimise, and finally writes either the conformers or a single
// file.
int runConverter(const Conversion& c, const std::string& resourceDir, std::ostream& out,
                 std::ostream& err) {
    WriteOptions options;
    const std::optional<int>& charge = c.charge;
    const std::optional<int>& multiplicity = c.multiplicity;
    // Giving any of charge, multiplicity or keywords counts, for the warning about output formats
    // below.
    const bool spinGiven = c.charge || c.multiplicity || c.keywords;
    if (c.charge)
        options.charge = *c.charge;
    if (c.multiplicity)
        options.multiplicity = *c.multiplicity;
    if (c.keywords)
        options.keywords = *c.keywords;
    const bool clean = c.clean;
    std::optional<Calc::Method> optimise;
    if (c.optimise) {
        Calc::Method method = Calc::Method::GFN2;
        // The empty string from a bare --optimise means GFN2; a Conversion filled in directly may
        // still carry an unknown key, which is refused here.
        if (!c.optimise->empty() && !Calc::methodFromKey(*c.optimise, method)) {
            err << "korvane: --optimise knows gfn2, gfn1 and gfnff\n";
            return EXIT_USAGE;
        }
        optimise = method;
    }
    const std::string solvent = c.solvent.value_or("");
    if (c.solvent && solvent.empty()) {
        err << "korvane: --solvent needs a name\n";
        return EXIT_USAGE;
    }
    const bool frequencies = c.frequencies;
    const std::optional<std::string>& orbital = c.orbital;
    if (orbital && orbital->empty()) {
        err << "korvane: --orbital needs homo, lumo, density or a number\n";
        return EXIT_USAGE;
    }
    QC::GridQuality grid = QC::GridQuality::Medium;
    if (c.grid) {
        const std::string& v = *c.grid;
        if (v != "coarse" && v != "medium" && v != "fine") {
            err << "korvane: --grid needs coarse, medium or fine\n";
            return EXIT_USAGE;
        }
        grid = v == "coarse" ? QC::GridQuality::Coarse
               : v == "fine" ? QC::GridQuality::Fine
                             : QC::GridQuality::Medium;
    }
    std::optional<size_t> conformers;
    if (c.conformers) {
        // A count below 1, e.g. "--conformers -3", is refused here, since parseInt accepted it.
        if (*c.conformers < 1) {
            err << "korvane: --conformers needs a count of at least 1\n";
            return EXIT_USAGE;
        }
        conformers = size_t(*c.conformers);
    }
    const std::string& input = c.input;
    const std::string& output = c.output;
    // Frequencies and solvent reach only optimiseFragment, so without --optimise they would have
    // no effect.
    if (!optimise && (frequencies || !solvent.empty())) {
        err << "korvane: " << (frequencies ? "--frequencies" : "--solvent")
            << " is used only with --optimise\n";
        return EXIT_USAGE;
    }

    // Both formats are checked by extension before the model is loaded or the input read, so an
    // unsupported pair fails at once.
    if (!isSmilesInput(input) && !readsExtension(input)) {
        err << input << ": Korvane does not read files with this extension\n";
        return 1;
    }
    const Format* outFormat = formatForPath(output);
    if (!outFormat || !outFormat->canWrite) {
        err << output << ": Korvane does not write files with this extension\n";
        return 1;
    }
    // Only a warning: the run goes on. With --optimise the values feed the calculation, so no
    // warning is given.
    if (spinGiven && !outFormat->quantumInput && !optimise)
        err << output
            << ": charge, multiplicity and keywords apply only to quantum-chemistry "
               "inputs and are not written\n";

    Settings settings;
    std::unique_ptr<Model> model;
    try {
        // Readers and chemistry take their settings from this model, e.g. the atom and bond limits
        // that readInput enforces.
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
    if (charge) {
        const std::string disagreement = applyTotalCharge(read, input, *model, *charge);
        if (!disagreement.empty()) {
            err << input << ": " << disagreement << "\n";
            return 1;
        }
    } else {
        // Without --charge the total is what the formal charges add up to.
        int64_t sum = 0;
        for (const AtomPtr& atom : read.fragment.first)
            sum += atom->charge;
        options.charge = int(sum);
    }
    // Notes are printed after the charge handling, so the XYZ notes that applyTotalCharge rewrote
    // appear in their final form.
    for (const std::string& note : read.notes)
        err << input << ": note: " << note << "\n";

    std::string cleaned;
    // Clean-up comes before optimisation, so xtb starts from the cleaned geometry.
    if (clean) {
        std::string summary, error;
        if (!cleanUpFragment(read.fragment, summary, error)) {
            err << input << ": " << error << "; nothing was written\n";
            return 1;
        }
        cleaned = "; " + summary;
    }

    if (optimise) {
        // `charge` and `multiplicity` stay unset when the command line did not give them, unlike
        // options.charge, which may hold the sum of formal charges.
        const int status = optimiseFragment(read.fragment, *optimise, charge, multiplicity, solvent,
                                            frequencies, input, options, out, err);
        if (status != 0)
            return status;
    }

    // Conformer output ends the run here: the finiteness check, the orbital volume and the
    // single-file writer below are not reached.
    if (conformers) {
        if (outFormat->id != "sdf") {
            err << output << ": conformers are written to SD files (.sdf)\n";
            return 1;
        }
        Chem::ConformerOptions co;
        co.count = *conformers;
        const Chem::ConformerSearch search = Chem::searchConformers(read.fragment, co);
        if (!search.error.empty()) {
            err << input << ": " << search.error << "\n";
            return 1;
        }
        std::string title = read.title;
        // Without a title, a SMILES input names its records after its own text.
        if (title.empty() && isSmilesInput(input))
            title = input.substr(SMILES_INPUT_PREFIX.size());
        if (const std::string error = writeConformerFile(output, read.fragment, search, title);
            !error.empty()) {
            err << output << ": " << error << "\n";
            return 1;
        }
        out << "Wrote " << search.conformers.size() << " conformers of "
            << read.fragment.first.size() << " atoms to " << output << cleaned << "\n";
        return 0;
    }

    // Reached only for single-file output; cleanUpFragment checked its own positions, but a read
    // or an optimisation can still give non-finite ones.
    if (!finitePositions(read.fragment)) {
        err << input << ": a coordinate is not a finite number; nothing was written\n";
        return 1;
    }

    options.title = read.title;
    // After an optimisation its results stand; otherwise the input's own results, such as orbitals
    // read from the file, are passed to the writer.
    if (!optimise)
        options.results = read.results;
    if (orbital) {
        // An orbital or the density of the input's wavefunction, on a grid around the molecule.
        if (!read.results) {
            err << input << ": the file has no orbitals\n";
            return 1;
        }
        auto volume = std::make_shared<QC::Volume>();
        std::string why;
        std::vector<std::string> notes;
        if (!QC::volumeOf(*read.results, *orbital, grid, *volume, why, &notes)) {
            err << input << ": " << why << "\n";
            return 1;
        }
        for (const std::string& note : notes)
            err << input << ": note: " << note << "\n";
        // A copy with the volume added, so the input's result object is left as read.
        auto withVolume = std::make_shared<QC::Result>(*read.results);
        withVolume->volume = std::move(volume);
        options.results = std::move(withVolume);
    }
    // The title is the file's own, else the SMILES text, else the input's file name without its
    // directory and last extension, e.g. "data/benzene.xyz" gives "benzene".
    if (options.title.empty() && isSmilesInput(input)) {
        options.title = input.substr(SMILES_INPUT_PREFIX.size());
    } else if (options.title.empty()) {
        // With no '/' in the path, find_last_of returns npos and npos + 1 wraps to 0, keeping the
        // whole name; a name without '.' is kept whole because rfind returns npos.
        const std::string name = input.substr(input.find_last_of('/') + 1);
        options.title = name.substr(0, name.rfind('.'));
    }
    const std::string error = writeMoleculeFile(output, *outFormat, read.fragment, options);
    if (!error.empty()) {
        err << output << ": " << error << "\n";
        return 1;
    }
    // The counts are those of the written fragment, after any clean-up or optimisation.
    out << "Wrote " << read.fragment.first.size() << " atoms and " << read.fragment.second.size()
        << " bonds to " << output << cleaned << "\n";
    return 0;
}

} // namespace KV::IO
