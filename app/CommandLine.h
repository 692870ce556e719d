// The command line as read before the toolkit starts, so that the options that open no window
// (help, version, converting) work without a display.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class CommandLine {
  public:
    // Program name shown in the usage line.
    std::string program = "korvane";
    bool help = false;
    bool version = false;
    // Converting a file instead of opening the window.
    bool convert = false;
    std::string convertInput;
    std::string convertOutput;
    // Modifiers of the conversion.
    std::optional<int> charge;
    std::optional<int> multiplicity;
    std::optional<std::string> keywords;
    bool clean = false;
    // A calculation before the conversion writes: the method's name ("gfn2", "gfn1", "gfnff"),
    // the implicit solvent, and whether the vibrations are computed too.
    std::optional<std::string> optimise;
    // --conformers [N]: how many conformers --convert writes at most.
    std::optional<int> conformers;
    std::optional<std::string> solvent;
    bool frequencies = false;
    // What a cube file written by --convert holds ("homo", "lumo", "density" or an orbital's
    // number from 1) and how fine its grid is ("coarse", "medium", "fine").
    std::optional<std::string> orbital;
    std::optional<std::string> grid;
    // Molecule files named on the command line; the window loads the first.
    std::vector<std::string> files;
    // Why the command line cannot be used; empty when it can.
    std::string error;

    static CommandLine parse(int argc, const char* const* argv);

    // The usage text, one option a line, ending with a line feed.
    std::string usage() const;

    // Answers help on `out`, version and errors on `err`, and returns the exit status; nothing
    // when the program should go on. Help is output asked for, so it goes where output goes and
    // can be paged or searched; the version keeps its long-standing place.
    std::optional<int> answer(std::ostream& out, std::ostream& err) const;
};
