/*
 * Converts a Result into a Chemical JSON value tree and reads such a tree back into a Result.
 * toChemicalJson builds one ordered Object section by section, and adds an optional section only
 * when the result has data for it. writeChemicalJson refuses a result without frames or atoms,
 * then serializes the tree. Reading goes from readChemicalJson through Json::parse to
 * fromChemicalJson, which walks the same sections with Doc's helpers, returns the first reason Doc
 * records, and hands a filled Result to finishRead. Per-atom vectors travel as flat lists of x, y,
 * z triples.
 */
#include "qc/ChemJson.h"

#include <cmath>
#include <memory>
#include <ostream>

#include "qc/Finish.h"
#include "qc/Readers.h"
#include "qc/Text.h"

namespace KV::QC {

namespace {

using Json::Array;
using Json::Object;
using Json::Value;

// Copies the doubles into a JSON array in the same order; reserving first means the array never
// regrows.
Array numbers(const std::vector<double>& values) {
    Array a;
    a.reserve(values.size());
    for (double v : values)
        a.emplace_back(v);
    return a;
}

// Lays points out as x0, y0, z0, x1, y1, z1, so two points give six numbers; Doc::points rebuilds
// them and requires exactly three values per atom.
Array flat(const std::vector<glm::dvec3>& points) {
    Array a;
    a.reserve(3 * points.size());
    for (const glm::dvec3& p : points) {
        a.emplace_back(p.x);
        a.emplace_back(p.y);
        a.emplace_back(p.z);
    }
    return a;
}

} // namespace

// Members go into each Object in insertion order, so the written key order follows the steps
// below; bonds, vibrations, basis set, orbitals and partial charges appear only when the result
// holds them.
Value toChemicalJson(const Result& r) {
    Object doc;
    doc.emplace_back("chemicalJson", 1);
    if (!r.title.empty())
        doc.emplace_back("name", r.title);

    Array elements;
    for (int z : r.atomicNumbers)
        elements.emplace_back(z);
    Object coords;
    // "3d" holds finalGeometry(); the full "3dSets" list is added only for two or more frames, so
    // a single-frame result writes its geometry once.
    coords.emplace_back("3d", flat(r.finalGeometry()));
    if (r.frames.size() > 1) {
        Array sets;
        for (const Frame& f : r.frames)
            sets.emplace_back(flat(f.positions));
        coords.emplace_back("3dSets", std::move(sets));
    }
    Object atoms;
    atoms.emplace_back("elements", Object{{"number", std::move(elements)}});
    atoms.emplace_back("coords", std::move(coords));
    doc.emplace_back("atoms", std::move(atoms));

    // Bonds become two parallel lists: bond k takes index entries 2k and 2k+1 and order entry k,
    // which is the 2:1 length ratio the reader checks.
    if (!r.bonds.empty()) {
        Array index, order;
        for (const Result::Bond& b : r.bonds) {
            index.emplace_back(b.first);
            index.emplace_back(b.second);
            order.emplace_back(b.order);
        }
        doc.emplace_back("bonds", Object{{"connections", Object{{"index", std::move(index)}}},
                                         {"order", std::move(order)}});
    }

    Object props;
    // A non-finite total energy is left out, because a JSON number cannot hold it.
    if (std::isfinite(r.totalEnergy))
        props.emplace_back("totalEnergy", r.totalEnergy);
    props.emplace_back("totalCharge", r.charge);
    props.emplace_back("totalSpinMultiplicity", r.multiplicity);
    // frames.front() needs at least one frame, which writeChemicalJson ensures. Non-finite frame
    // energies are written as null so the list stays aligned with the frames; the reader accepts
    // nulls only in this list.
    if (r.frames.size() > 1 || std::isfinite(r.frames.front().energy)) {
        Array energies;
        for (const Frame& f : r.frames)
            energies.emplace_back(std::isfinite(f.energy) ? Value(f.energy) : Value(nullptr));
        props.emplace_back("energies", std::move(energies));
    }
    if (!r.correlatedEnergies.empty()) {
        Object correlated;
        for (const auto& [name, e] : r.correlatedEnergies)
            correlated.emplace_back(name, e);
        props.emplace_back("correlatedEnergies", std::move(correlated));
    }
    // Pairs each key with a pointer to its string, so each of the four strings is written only
    // when it is non-empty and none is copied into the pairs.
    for (const auto& [key, value] : {std::pair{"program", &r.program},
                                     {"version", &r.version},
                                     {"method", &r.method},
                                     {"basis", &r.basisName}})
        if (!value->empty())
            props.emplace_back(key, *value);
    // Always written, so a reader sees whether the job finished even when it did not.
    props.emplace_back("finished", r.finished);
    doc.emplace_back("properties", std::move(props));

    // Frequencies and 1-based mode numbers are always written. Intensities appear only if every
    // mode's intensity is finite, and eigenvectors only if every mode has displacements, so each
    // list written matches the frequencies in length. For example, with three modes and one NaN
    // intensity, no "intensities" key is written.
    if (!r.vibrations.empty()) {
        Array freqs, intensities, modes, vectors;
        bool haveIntensities = true, haveVectors = true;
        for (std::size_t i = 0; i < r.vibrations.size(); ++i) {
            const Vibration& v = r.vibrations[i];
            freqs.emplace_back(v.frequency);
            intensities.emplace_back(v.intensity);
            // Modes are numbered from 1: i = 0 gives mode 1.
            modes.emplace_back(int(i + 1));
            vectors.emplace_back(flat(v.displacements));
            haveIntensities = haveIntensities && std::isfinite(v.intensity);
            haveVectors = haveVectors && !v.displacements.empty();
        }
        Object vib;
        vib.emplace_back("frequencies", std::move(freqs));
        if (haveIntensities)
            vib.emplace_back("intensities", std::move(intensities));
        vib.emplace_back("modes", std::move(modes));
        if (haveVectors)
            vib.emplace_back("eigenVectors", std::move(vectors));
        doc.emplace_back("vibrations", std::move(vib));
    }

    // Per-shell lists (type, atom, primitive count) get one entry per shell, while exponents and
    // coefficients run through all primitives of all shells; primitivesPerShell tells a reader
    // where to cut. For shells of 3 and 1 primitives, perShell is [3, 1] and the exponents list
    // has 4 entries.
    if (!r.basis.shells.empty()) {
        Array types, atomsOf, perShell, exps, coefs;
        for (const Shell& s : r.basis.shells) {
            types.emplace_back(s.type);
            atomsOf.emplace_back(s.atom);
            perShell.emplace_back(int(s.exponents.size()));
            for (std::size_t p = 0; p < s.exponents.size(); ++p) {
                exps.emplace_back(s.exponents[p]);
                coefs.emplace_back(s.coefficients[p]);
            }
        }
        Object basis;
        basis.emplace_back("coefficients", std::move(coefs));
        basis.emplace_back("exponents", std::move(exps));
        basis.emplace_back("primitivesPerShell", std::move(perShell));
        basis.emplace_back("shellToAtomMap", std::move(atomsOf));
        basis.emplace_back("shellTypes", std::move(types));
        // pCoefficients is written only when some shell has type -1. It runs parallel to exponents
        // and holds 0.0 for the primitives of every other shell, so its length always equals the
        // exponent count.
        bool sp = false;
        for (const Shell& s : r.basis.shells)
            sp = sp || s.type == -1;
        if (sp) {
            Array pcoefs;
            for (const Shell& s : r.basis.shells)
                for (std::size_t p = 0; p < s.exponents.size(); ++p)
                    pcoefs.emplace_back(s.type == -1 ? s.pCoefficients[p] : 0.0);
            basis.emplace_back("pCoefficients", std::move(pcoefs));
        }
        if (!r.basis.name.empty())
            basis.emplace_back("name", r.basis.name);
        doc.emplace_back("basisSet", std::move(basis));
    }

    // The electron count is the sum of alpha and beta occupations rounded to the nearest integer:
    // occupations 2, 2, 2, 0 with no beta give 6.
    if (!r.alpha.empty()) {
        Object orbitals;
        double electrons = 0;
        for (double o : r.alpha.occupations)
            electrons += o;
        for (double o : r.beta.occupations)
            electrons += o;
        orbitals.emplace_back("electronCount", int(std::lround(electrons)));
        // A restricted result uses unprefixed keys; the reader chooses the layout by whether
        // "alphaEnergies" is present. In the unrestricted layout, coefficients are written only
        // when both spins have them.
        if (!r.unrestricted()) {
            orbitals.emplace_back("energies", numbers(r.alpha.energies));
            orbitals.emplace_back("occupations", numbers(r.alpha.occupations));
            if (!r.alpha.coefficients.empty())
                orbitals.emplace_back("moCoefficients", numbers(r.alpha.coefficients));
        } else {
            orbitals.emplace_back("alphaEnergies", numbers(r.alpha.energies));
            orbitals.emplace_back("betaEnergies", numbers(r.beta.energies));
            orbitals.emplace_back("alphaOccupations", numbers(r.alpha.occupations));
            orbitals.emplace_back("betaOccupations", numbers(r.beta.occupations));
            if (!r.alpha.coefficients.empty() && !r.beta.coefficients.empty()) {
                orbitals.emplace_back("alphaCoefficients", numbers(r.alpha.coefficients));
                orbitals.emplace_back("betaCoefficients", numbers(r.beta.coefficients));
            }
        }
        doc.emplace_back("orbitals", std::move(orbitals));
    }

    // One list per charge scheme, keyed by the scheme's name.
    if (!r.partialCharges.empty()) {
        Object charges;
        for (const auto& [scheme, values] : r.partialCharges)
            charges.emplace_back(scheme, numbers(values));
        doc.emplace_back("partialCharges", std::move(charges));
    }
    return doc;
}

// Returns "" on success and a reason otherwise; the early check also guards the frames.front()
// call in toChemicalJson. Success is judged from the stream state after the flush.
std::string writeChemicalJson(std::ostream& out, const Result& result) {
    if (result.frames.empty() || result.atomicNumbers.empty())
        return "there is no molecule to write";
    Json::write(out, toChemicalJson(result));
    out.flush();
    return out ? "" : "the file could not be written";
}

namespace {

// Readers of the parts; each says why a part does not read.
struct Doc {
    // Holds the first failure reason only; later calls to fail leave it unchanged, so the message
    // names the earliest problem found.
    std::string error;

    // A null object gives null, so a chain such as member(member(atoms, "elements"), "number")
    // yields null when any step is absent.
    const Value* member(const Value* object, std::string_view key) {
        return object ? object->find(key) : nullptr;
    }
    // An absent value counts as success with an empty list, so optional lists simply read as
    // empty. out is cleared first, so a reused vector never keeps old values. A null element
    // becomes NoValue only when nullsAllowed is set; otherwise it fails.
    bool numbersOf(const Value* v, std::vector<double>& out, const std::string& what,
                   bool nullsAllowed = false) {
        out.clear();
        if (!v)
            return true;
        if (!v->isArray())
            return fail(what + " is not a list");
        for (const Value& x : v->array()) {
            if (x.isNumber())
                out.push_back(x.number());
            else if (nullsAllowed && x.isNull())
                out.push_back(NoValue);
            else
                return fail(what + " holds something that is no number");
        }
        return true;
    }
    // Reads the list as numbers first, then passes each through wholeNumber; a value that
    // wholeNumber rejects fails the whole list.
    bool integersOf(const Value* v, std::vector<int>& out, const std::string& what) {
        std::vector<double> values;
        if (!numbersOf(v, values, what))
            return false;
        out.clear();
        for (double x : values) {
            int i = wholeNumber(x);
            if (i == -1000000)
                return fail(what + " holds something that is no whole number");
            out.push_back(i);
        }
        return true;
    }
    // Requires exactly 3n values. For n = 2 with 5 values it fails with "has 5 values for 2
    // atoms".
    bool points(const std::vector<double>& flatValues, std::size_t n, std::vector<glm::dvec3>& out,
                const std::string& what) {
        if (flatValues.size() != 3 * n)
            return fail(what + " has " + std::to_string(flatValues.size()) + " values for " +
                        std::to_string(n) + " atoms");
        out.clear();
        for (std::size_t a = 0; a < n; ++a)
            out.push_back({flatValues[3 * a], flatValues[3 * a + 1], flatValues[3 * a + 2]});
        return true;
    }
    // Always returns false, so callers can write return fail(...) in one step.
    bool fail(std::string reason) {
        if (error.empty())
            error = std::move(reason);
        return false;
    }
};

// finished starts true and changes only when properties.finished is a bool. The order matters:
// atoms come first because n checks coordinates, bonds and vibrations; frames come before
// properties because energies must match their count; the basis comes before orbitals because its
// function count checks the coefficients.
ReadOutcome fromChemicalJson(const Value& doc) {
    Doc d;
    auto r = std::make_shared<Result>();
    r->finished = true;
    if (!doc.isObject())
        return {nullptr, "this is not a Chemical JSON document"};
    const Value* atoms = doc.find("atoms");
    if (!atoms || !atoms->isObject())
        return {nullptr, "the document has no atoms"};
    if (const Value* name = doc.find("name"); name && name->isString())
        r->title = name->string();

    // The atom count must be between 1 and the limit; zero atoms reads as "no atoms".
    const std::size_t limit = 10000000;
    if (!d.integersOf(d.member(d.member(atoms, "elements"), "number"), r->atomicNumbers,
                      "atoms.elements.number"))
        return {nullptr, d.error};
    const std::size_t n = r->atomicNumbers.size();
    if (n == 0 || n > limit)
        return {nullptr, "the document has no atoms"};
    const Value* coords = d.member(atoms, "coords");
    std::vector<double> values;
    if (!d.numbersOf(d.member(coords, "3d"), values, "atoms.coords.3d"))
        return {nullptr, d.error};
    Frame final;
    if (!d.points(values, n, final.positions, "atoms.coords.3d"))
        return {nullptr, d.error};
    // When "3dSets" is present, its frames become the frame list. "3d" must still parse and fit n,
    // but it is used as the only frame only when there are no sets or the list is empty.
    if (const Value* sets = d.member(coords, "3dSets")) {
        if (!sets->isArray())
            return {nullptr, "atoms.coords.3dSets is not a list"};
        for (const Value& set : sets->array()) {
            Frame f;
            if (!d.numbersOf(&set, values, "a frame of atoms.coords.3dSets") ||
                !d.points(values, n, f.positions, "a frame of atoms.coords.3dSets"))
                return {nullptr, d.error};
            r->frames.push_back(std::move(f));
        }
    }
    if (r->frames.empty())
        r->frames.push_back(std::move(final));

    if (const Value* bonds = doc.find("bonds")) {
        std::vector<int> index, order;
        if (!d.integersOf(d.member(d.member(bonds, "connections"), "index"), index,
                          "bonds.connections.index") ||
            !d.integersOf(d.member(bonds, "order"), order, "bonds.order"))
            return {nullptr, d.error};
        // The index list must hold pairs, and an order list, if given, needs one entry per pair: 6
        // index entries need 3 orders. A missing order list makes every bond single.
        if (index.size() % 2 != 0 || (!order.empty() && order.size() * 2 != index.size()))
            return {nullptr, "the bonds' lists do not fit together"};
        for (std::size_t b = 0; b < index.size() / 2; ++b) {
            Result::Bond bond{index[2 * b], index[2 * b + 1], order.empty() ? 1 : order[b]};
            // Indices are 0-based and must name two different existing atoms.
            if (bond.first < 0 || bond.second < 0 || std::size_t(bond.first) >= n ||
                std::size_t(bond.second) >= n || bond.first == bond.second)
                return {nullptr, "a bond joins atoms the document does not have"};
            // An order outside 1 to 3 is replaced by 1 instead of failing the read.
            if (bond.order < 1 || bond.order > 3)
                bond.order = 1;
            r->bonds.push_back(bond);
        }
    }

    if (const Value* props = doc.find("properties"); props && props->isObject()) {
        // A missing or non-numeric property yields nullopt, and the Result's default stays in
        // place.
        auto number = [&](const char* key) -> std::optional<double> {
            const Value* v = props->find(key);
            return v && v->isNumber() ? std::optional<double>(v->number()) : std::nullopt;
        };
        auto text = [&](const char* key, std::string& into) {
            if (const Value* v = props->find(key); v && v->isString())
                into = v->string();
        };
        if (auto e = number("totalEnergy"))
            r->totalEnergy = *e;
        if (auto c = number("totalCharge"))
            r->charge = wholeNumber(*c);
        if (auto m = number("totalSpinMultiplicity"))
            r->multiplicity = wholeNumber(*m);
        // Nulls become NoValue here; the count must equal the frames fixed above, for example 5
        // energies for 5 frames.
        if (!d.numbersOf(props->find("energies"), values, "properties.energies", true))
            return {nullptr, d.error};
        if (!values.empty()) {
            if (values.size() != r->frames.size())
                return {nullptr, "properties.energies does not fit the frames"};
            for (std::size_t f = 0; f < values.size(); ++f)
                r->frames[f].energy = values[f];
        }
        if (const Value* c = props->find("correlatedEnergies"); c && c->isObject())
            for (const auto& [name, v] : c->object())
                if (v.isNumber())
                    r->correlatedEnergies.emplace_back(name, v.number());
        text("program", r->program);
        text("version", r->version);
        text("method", r->method);
        text("basis", r->basisName);
        // Only a real JSON bool changes finished; a number or string is ignored.
        if (const Value* f = props->find("finished"); f && std::holds_alternative<bool>(f->data))
            r->finished = std::get<bool>(f->data);
    }

    // Intensities are optional, but when present they must match the frequencies. eigenVectors
    // must hold one entry per frequency, and each entry must hold 3n numbers.
    if (const Value* vib = doc.find("vibrations")) {
        std::vector<double> freqs, intensities;
        if (!d.numbersOf(d.member(vib, "frequencies"), freqs, "vibrations.frequencies") ||
            !d.numbersOf(d.member(vib, "intensities"), intensities, "vibrations.intensities"))
            return {nullptr, d.error};
        if (!intensities.empty() && intensities.size() != freqs.size())
            return {nullptr, "vibrations.intensities does not fit the frequencies"};
        const Value* vectors = d.member(vib, "eigenVectors");
        if (vectors && (!vectors->isArray() || vectors->array().size() != freqs.size()))
            return {nullptr, "vibrations.eigenVectors does not fit the frequencies"};
        for (std::size_t m = 0; m < freqs.size(); ++m) {
            Vibration v;
            v.frequency = freqs[m];
            // A mode without intensities gets NoValue.
            v.intensity = intensities.empty() ? NoValue : intensities[m];
            if (vectors) {
                if (!d.numbersOf(&vectors->array()[m], values, "a vibration's eigenvector") ||
                    !d.points(values, n, v.displacements, "a vibration's eigenvector"))
                    return {nullptr, d.error};
            }
            r->vibrations.push_back(std::move(v));
        }
    }

    if (const Value* basis = doc.find("basisSet")) {
        std::vector<int> types, atomsOf, perShell;
        std::vector<double> exps, coefs, pcoefs;
        if (!d.integersOf(d.member(basis, "shellTypes"), types, "basisSet.shellTypes") ||
            !d.integersOf(d.member(basis, "shellToAtomMap"), atomsOf, "basisSet.shellToAtomMap") ||
            !d.integersOf(d.member(basis, "primitivesPerShell"), perShell,
                          "basisSet.primitivesPerShell") ||
            !d.numbersOf(d.member(basis, "exponents"), exps, "basisSet.exponents") ||
            !d.numbersOf(d.member(basis, "coefficients"), coefs, "basisSet.coefficients") ||
            !d.numbersOf(d.member(basis, "pCoefficients"), pcoefs, "basisSet.pCoefficients"))
            return {nullptr, d.error};
        if (atomsOf.size() != types.size() || perShell.size() != types.size() ||
            coefs.size() != exps.size() || (!pcoefs.empty() && pcoefs.size() != exps.size()))
            return {nullptr, "the basis set's lists do not fit together"};
        std::size_t p = 0;
        for (std::size_t s = 0; s < types.size(); ++s) {
            Shell shell;
            shell.type = types[s];
            shell.atom = atomsOf[s];
            // Each shell needs at least one primitive and no more than remain, where p never
            // exceeds exps.size(). With 4 exponents and perShell [3, 2], the second shell finds 1
            // left and fails.
            if (perShell[s] < 1 || std::size_t(perShell[s]) > exps.size() - p)
                return {nullptr, "the basis set's primitives do not add up"};
            for (int i = 0; i < perShell[s]; ++i, ++p) {
                shell.exponents.push_back(exps[p]);
                shell.coefficients.push_back(coefs[p]);
                // p coefficients are kept only for type -1 shells, and only when the list was
                // given.
                if (shell.type == -1 && !pcoefs.empty())
                    shell.pCoefficients.push_back(pcoefs[p]);
            }
            r->basis.shells.push_back(std::move(shell));
        }
        if (const Value* name = basis->find("name"); name && name->isString())
            r->basis.name = name->string();
    }

    if (const Value* orb = doc.find("orbitals")) {
        // Taken from the basis set read above; it checks the coefficients only when positive.
        const int nbasis = r->basis.functionCount();
        // Reads one spin's three lists. Missing occupations become one zero per energy. The basis
        // function count is coefficients divided by energies, so 100 coefficients for 10 energies
        // give 10, and that must equal nbasis when nbasis is positive.
        auto spin = [&](const char* e, const char* o, const char* c, Orbitals& into) {
            if (!d.numbersOf(d.member(orb, e), into.energies, std::string("orbitals.") + e) ||
                !d.numbersOf(d.member(orb, o), into.occupations, std::string("orbitals.") + o) ||
                !d.numbersOf(d.member(orb, c), into.coefficients, std::string("orbitals.") + c))
                return false;
            if (into.occupations.empty())
                into.occupations.assign(into.energies.size(), 0.0);
            if (!into.coefficients.empty()) {
                into.basisFunctions = into.energies.empty()
                                          ? 0
                                          : int(into.coefficients.size() / into.energies.size());
                if (nbasis > 0 && into.basisFunctions != nbasis)
                    return d.fail(std::string("orbitals.") + c + " does not fit the basis set");
            }
            return true;
        };
        // The presence of "alphaEnergies" selects the unrestricted layout, which needs both spins;
        // otherwise the unprefixed lists fill alpha alone.
        bool ok = d.member(orb, "alphaEnergies")
                      ? spin("alphaEnergies", "alphaOccupations", "alphaCoefficients", r->alpha) &&
                            spin("betaEnergies", "betaOccupations", "betaCoefficients", r->beta)
                      : spin("energies", "occupations", "moCoefficients", r->alpha);
        if (!ok)
            return {nullptr, d.error};
    }

    // Each member must be a list of numbers; a scheme that is not a list fails the whole read.
    if (const Value* charges = doc.find("partialCharges"); charges && charges->isObject()) {
        for (const auto& [scheme, list] : charges->object()) {
            std::vector<double> q;
            if (!d.numbersOf(&list, q, "partialCharges." + scheme))
                return {nullptr, d.error};
            r->partialCharges.emplace_back(scheme, std::move(q));
        }
    }
    // finishRead makes the final consistency checks and may still refuse the result.
    return finishRead(r);
}

} // namespace

// A parse failure passes the parser's own message through unchanged.
ReadOutcome readChemicalJson(std::istream& in) {
    auto parsed = Json::parse(in);
    if (!parsed.ok())
        return {nullptr, parsed.error};
    return fromChemicalJson(parsed.value);
}

} // namespace KV::QC
