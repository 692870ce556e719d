// What the readers of programs' text outputs share: the lines, the result being built, the first
// error, and the frames. A frame is the geometry printed last before an SCF energy.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qc/Finish.h"
#include "qc/Readers.h"
#include "qc/Text.h"

namespace KV::QC {

class OutputReader {
  protected:
    explicit OutputReader(std::istream& in) : lines_(in) { lines_.leaveOutUnfinishedLine(); }

    // The next line, or the one held back; nullopt at the end of the file.
    std::optional<std::string_view> next() {
        if (held_) {
            held_ = false;
            return std::string_view(heldLine_);
        }
        return lines_.next();
    }
    // Gives a line back, to be read again by the next call to next() (one at the most).
    void hold(std::string_view line) {
        heldLine_.assign(line);
        held_ = true;
    }
    // The next line without its surrounding blanks, into `s`; false at the end of the file.
    bool nextTrimmed(std::string_view& s) {
        auto line = next();
        if (!line)
            return false;
        s = trim(*line);
        return true;
    }
    // The next line with text on it, as it is and trimmed, while no error has been found; false
    // at the end of the file or on an error.
    bool nextWithText(std::string_view& line, std::string_view& s) {
        while (error_.empty()) {
            auto next = this->next();
            if (!next)
                return false;
            s = trim(*next);
            if (!s.empty()) {
                line = *next;
                return true;
            }
        }
        return false;
    }
    // Passes over one line (a rule or a header); false at the end of the file.
    bool skipLine() { return next().has_value(); }

    // Keeps the first reason only, with the number of the line it was found on.
    void fail(std::string reason) {
        if (error_.empty())
            error_ = "line " + std::to_string(lines_.lineNumber()) + ": " + reason;
    }

    // A geometry just read: it waits for its energy. Every geometry has the first one's atoms.
    // False (and the error set) when it has not or has no atoms at all.
    bool takeGeometry(std::vector<int> numbers, std::vector<glm::dvec3> positions,
                      const char* emptyReason) {
        if (positions.empty()) {
            fail(emptyReason);
            return false;
        }
        if (r_->atomicNumbers.empty())
            r_->atomicNumbers = std::move(numbers);
        else if (numbers != r_->atomicNumbers) {
            fail("a geometry has " + std::to_string(numbers.size()) +
                 " atoms that differ from the first one's " +
                 std::to_string(r_->atomicNumbers.size()));
            return false;
        }
        pending_ = std::move(positions);
        havePending_ = true;
        return true;
    }

    // An SCF energy: the waiting geometry becomes a frame with it. The same geometry printed
    // again before another SCF (the next step of a compound job) is the same frame, now with
    // the later energy; so is another SCF on no new geometry. An energy before any geometry
    // is no frame's.
    void takeScfEnergy(double e) {
        if (havePending_ && !(r_->frames.empty() || r_->frames.back().positions != pending_))
            havePending_ = false;
        if (havePending_) {
            r_->frames.push_back({pending_, e});
            havePending_ = false;
        } else if (!r_->frames.empty()) {
            r_->frames.back().energy = e;
        } else {
            return;
        }
        r_->totalEnergy = e;
        r_->correlatedEnergies.clear();
    }

    // A row of a table of `scheme` charges: its atom's number, counted from `first`, is the next
    // one. False (and the error set) when the row does not read.
    bool addCharge(std::vector<double>& values, std::optional<long> atom, std::optional<double> v,
                   long first, const std::string& scheme) {
        if (!atom || !v || *atom != long(values.size()) + first) {
            fail("a table of " + scheme + " charges does not read");
            return false;
        }
        values.push_back(*v);
        return true;
    }

    // The number of an atom and its charge, as a row of a charge table gives them.
    struct ChargeRow {
        std::optional<long> atom;
        std::optional<double> charge;
    };

    // A table of `scheme` charges after one header line: a row per atom, numbered from `first`,
    // up to the line `ends(line, values so far)` is true for; `row` reads a row. False when the
    // file ends inside the table; a row that does not read sets the error.
    template <class Ends, class Row>
    bool readChargeTable(const std::string& scheme, long first, Ends ends, Row row) {
        if (!skipLine())
            return false;
        std::vector<double> values;
        for (;;) {
            std::string_view s;
            if (!nextTrimmed(s))
                return false;
            if (ends(s, values))
                break;
            const ChargeRow r = row(s);
            if (!addCharge(values, r.atom, r.charge, first, scheme))
                return true;
        }
        setCharges(scheme, std::move(values));
        return true;
    }

    // A table of partial charges replaces an earlier one of the same scheme.
    void setCharges(const std::string& scheme, std::vector<double> values) {
        for (auto& [name, old] : r_->partialCharges)
            if (name == scheme) {
                old = std::move(values);
                return;
            }
        r_->partialCharges.emplace_back(scheme, std::move(values));
    }

    // The reason the file cannot be read, if there is one: the lines' own or the first found.
    std::optional<ReadOutcome> failure() const {
        if (!lines_.error().empty())
            return ReadOutcome{nullptr, lines_.error()};
        if (!error_.empty())
            return ReadOutcome{nullptr, error_};
        return std::nullopt;
    }

    // The result as a read of `program`'s output, once checked.
    ReadOutcome finish(const char* program) {
        r_->program = program;
        return finishRead(r_);
    }

    // A geometry with no energy yet counts only when there is no other.
    void keepGeometryWithoutEnergy() {
        if (r_->frames.empty() && havePending_)
            r_->frames.push_back({pending_, NoValue});
    }

    LineReader lines_;
    bool held_ = false;
    std::string heldLine_;
    std::shared_ptr<Result> r_ = std::make_shared<Result>();
    std::vector<glm::dvec3> pending_;
    bool havePending_ = false;
    std::string error_;
};

} // namespace KV::QC
