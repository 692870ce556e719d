// A calculation by an outside program, as Korvane asks for it and gets it back: the atoms with
// their total charge and spin, the method and the solvent, what to compute; and the program's
// result read through qc/. Programs (xtb today) implement Program; Calculation runs one on a
// worker as a Job.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "model/ThreadJob.h"
#include "qc/Result.h"

namespace KV::Calc {

enum class Method { GFN2, GFN1, GFNFF };
enum class Task {
    Charges,    // one energy and the partial charges at the given geometry
    Optimise,   // the geometry of lowest energy nearby
    Frequencies // an optimisation followed by the vibrations at its end
};

// Lower-case names as the command line takes them ("gfn2", "gfn1", "gfnff") and the names
// chemists read ("GFN2-xTB", ...).
const char* methodKey(Method method);
const char* methodName(Method method);
// The method of a command-line name; false for a name that is none.
bool methodFromKey(const std::string& key, Method& method);

struct Request {
    std::vector<int> atomicNumbers;
    std::vector<glm::dvec3> positions; // ångström
    int charge = 0;                    // the molecule's total charge
    int multiplicity = 1;              // 2S + 1
    Method method = Method::GFN2;
    std::string solvent; // implicit solvent by name ("water"); empty for the gas phase
    Task task = Task::Optimise;
    // SCF iterations and optimisation cycles allowed; 0 leaves the program's own limit.
    int scfIterations = 0;
    int optimisationCycles = 0;
    // Keeps the program's folder (its inputs and outputs) after the run.
    bool keepFolder = false;
    // Constraints of an optimisation: atoms kept in place, and distances (ångström), angles and
    // dihedrals (degrees) held at a value; atoms by their place in the lists above, from 0.
    std::vector<int> fixedAtoms;
    struct Held {
        std::vector<int> atoms;
        double value = 0;
    };
    std::vector<Held> held;
};

// Electrons of a neutral molecule of these atoms minus the charge.
long electronCount(const Request& request);
// The lowest multiplicity the electron count allows: 1 for an even count, 2 for an odd one.
int lowestMultiplicity(long electrons);
// Why the request cannot be run as it stands (no atoms, a multiplicity the electron count does
// not allow, ...); empty when it can.
std::string checkRequest(const Request& request);

struct Outcome {
    // The whole result: atoms, every optimisation step with its energy, vibrations, charges.
    std::shared_ptr<QC::Result> result;
    // The final total energy in hartree.
    double energy = QC::NoValue;
    // The final geometry (the input's for Charges), in the request's atom order.
    std::vector<glm::dvec3> positions;
    // The program's folder when it was kept; empty when it was removed.
    std::string folder;
};

// An outside program that computes a request.
class Program {
  public:
    virtual ~Program() = default;
    // The program's name as users know it ("xtb").
    virtual std::string name() const = 0;
    // Runs the request to its end on the calling thread. Progress (a status line, the newest
    // geometry) goes to `job`, which is also asked whether to stop; the run then ends the program
    // within half a second. Throws std::runtime_error with the reason (the program's own last
    // lines among it) when the run fails or is stopped: nothing is returned as a success that
    // was not one.
    virtual Outcome run(const Request& request, ThreadJob& job) const = 0;
};

// A program's run on a worker thread: start, watch, cancel and join it as any job.
class Calculation : public ThreadJob {
  public:
    Calculation(std::shared_ptr<const Program> program, Request request);
    // Cancels and joins before the request and outcome go away.
    ~Calculation() override;

    const Request& request() const { return request_; }
    // Once finished without failing: what the program computed.
    const Outcome& outcome() const { return outcome_; }

  private:
    std::shared_ptr<const Program> program;
    Request request_;
    Outcome outcome_;
};

} // namespace KV::Calc
