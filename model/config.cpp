// Model construction and the element and bond configuration reader.
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "CLocale.h"
#include "Model.h"
#include "PeriodicTable.h"

namespace KV {

const std::string Model::FILE_HEADER_PROGRAM = "Korvane";
const std::string Model::FILE_HEADER_VERSION = "FileFormatVersion";
const std::string Model::FILE_FIELD_ATOM = "Atom";
const std::string Model::FILE_FIELD_BOND = "Bond";

namespace {

// Reports the line's 1-based number as loadConfig counts it, and quotes the whole line. It never
// returns, so callers can treat the call as the end of their path.
[[noreturn]] void badLine(size_t lineNo, const std::string& reason, const std::string& line) {
    throw ConfigError(ConfigError::Kind::BadLine, "Invalid line " + std::to_string(lineNo) +
                                                      " in config file (" + reason + "): \"" +
                                                      line + "\"");
}

// The number readers below use the standard conversions (leading white space, sign, and for
// floats a decimal point and exponent are accepted; text after the number is ignored) and turn
// their failures into errors that quote the line.
class LineReader {
  public:
    // Words are split at white space by stream extraction. The line is held by reference, so a
    // reader must not outlive the string it was built from.
    LineReader(size_t lineNo, const std::string& line) : lineNo_(lineNo), line_(line) {
        std::istringstream in(line);
        std::string word;
        while (in >> word)
            words_.push_back(std::move(word));
    }

    const std::vector<std::string>& words() const { return words_; }

    void need(size_t count) const {
        if (words_.size() < count)
            badLine(lineNo_, "too few words", line_);
    }

    // stof throws invalid_argument or out_of_range, both of which derive from logic_error. Words
    // such as "inf" or "nan" convert successfully, so the isfinite test refuses them. "1.5x" reads
    // as 1.5.
    float toFloat(size_t i) const {
        float value = 0.0f;
        try {
            value = std::stof(words_[i]);
        } catch (const std::logic_error&) {
            badLine(lineNo_, "unparsable number \"" + words_[i] + "\"", line_);
        }
        if (!std::isfinite(value))
            badLine(lineNo_, "unparsable number \"" + words_[i] + "\"", line_);
        return value;
    }

    // The colour is read with base 16, so "FF0000" gives 16711680. The valence is read with base
    // 10.
    uint32_t toUnsigned(size_t i, int base) const {
        const std::string& w = words_[i];
        unsigned long long value = 0;
        try {
            value = std::stoull(w, nullptr, base);
        } catch (const std::invalid_argument&) {
            badLine(lineNo_, "unparsable number \"" + w + "\"", line_);
        } catch (const std::out_of_range&) {
            badLine(lineNo_, "number out of range \"" + w + "\"", line_);
        }
        // stoull accepts a minus sign and negates; a negative count is out of range here.
        if (w[0] == '-')
            badLine(lineNo_, "number out of range \"" + w + "\"", line_);
        // Values above 4294967295 are refused rather than cut to 32 bits.
        if (value > std::numeric_limits<uint32_t>::max())
            badLine(lineNo_, "number out of range \"" + w + "\"", line_);
        return uint32_t(value);
    }

    // Every catch ends in badLine, which never returns, so control cannot fall off the end.
    int32_t toInt(size_t i) const {
        try {
            return int32_t(std::stoi(words_[i]));
        } catch (const std::invalid_argument&) {
            badLine(lineNo_, "unparsable number \"" + words_[i] + "\"", line_);
        } catch (const std::out_of_range&) {
            badLine(lineNo_, "number out of range \"" + words_[i] + "\"", line_);
        }
    }

    // Looks the name up case-insensitively among elements already read, so an element must be
    // defined on an earlier line than any Bond line that names it.
    ElementPtr element(const Model& model, size_t i) const {
        ElementPtr e = model.findElementByName(words_[i]);
        if (!e)
            badLine(lineNo_, "undefined element \"" + words_[i] + "\"", line_);
        return e;
    }

    [[noreturn]] void fail(const std::string& reason) const { badLine(lineNo_, reason, line_); }

  private:
    size_t lineNo_;
    const std::string& line_;
    std::vector<std::string> words_;
};

} // namespace

// The configuration is read first. The defaults below, currentElement among them, need the element
// list it fills.
Model::Model(std::string resDir_, std::string configName, const Settings& settings_)
    : settings(settings_), resDir(std::move(resDir_)) {
    std::ifstream in(resDir + "/" + configName);
    if (!in.is_open())
        throw std::runtime_error("Cannot open config file");
    loadConfig(in);
    idealAngles = {3.1415927f, 2.0943952f, 1.9106332f};
    sphereRadii = {{MolModel::BallAndStick, 0.4f}, {MolModel::Sticks, 0.3f}};
    cylinderRadii = {{MolModel::BallAndStick, 0.1f}, {MolModel::Sticks, 0.3f}};
    multiSelection = false;
    molModel = MolModel::BallAndStick;
    // front() has an element because loadConfig throws when the file defines none.
    currentElement = elements.front();
    freeFormSelection = false;
    pasteOffset = glm::vec3(0.0f);
    fluctAuto = true;
    fluct = 1.0f;
    fluctSteps = 0;
}

Model::~Model() = default;

void Model::loadConfig(std::istream& in) {
    // The toolkit sets the user's locale; the file's numbers always use a decimal point.
    CLocaleScope cLocale;
    // Adds one bond table for each order 1 to 3. getBondTypes reaches them at index order - 1.
    bondLengths.resize(bondLengths.size() + 3);
    std::string line;
    size_t lineNo = 0;
    // Unqualified getline inside the class finds Model::getline, which drops a trailing carriage
    // return, so files with CRLF line ends read the same.
    while (getline(in, line)) {
        ++lineNo;
        LineReader r(lineNo, line);
        const auto& w = r.words();
        // Empty lines and lines of white space only carry nothing.
        if (w.empty())
            continue;
        const std::string& kind = w[0];
        if (kind == "Element") {
            // An Element line holds the name, radius, hex colour, decimal valence and mass. The
            // atomic number is looked up by the name as a symbol, and is 0 when the name is not
            // one.
            r.need(6);
            if (findElementByName(w[1]))
                throw ConfigError(ConfigError::Kind::Duplicate,
                                  "Element is already present: " + line);
            float radius = r.toFloat(2);
            uint32_t color = r.toUnsigned(3, 16);
            uint32_t valence = r.toUnsigned(4, 10);
            float mass = r.toFloat(5);
            const ElementData* data = PeriodicTable::bySymbol(w[1]);
            elements.push_back(
                Element::create(w[1], radius, color, valence, mass, data ? data->number : 0));
        } else if (kind == "AlwaysSP3" || kind == "AlwaysSP4") {
            // Names not yet defined are skipped without an error, and so is a repeat of the
            // keyword itself.
            auto& target = kind == "AlwaysSP3" ? alwaysSp3 : alwaysSp4;
            for (size_t i = 1; i < w.size(); ++i) {
                if (w[i] == kind)
                    continue;
                if (ElementPtr e = findElementByName(w[i]))
                    target.insert(e);
            }
        } else if (kind == "Stiffness") {
            r.need(3);
            float value = r.toFloat(2);
            stiffness.emplace(w[1], value); // the first value wins
        } else if (kind == "Bond") {
            r.need(5);
            // For example, "Bond 2 C O 1.21" goes into the order-2 table, which is bondLengths[1].
            int32_t order = r.toInt(1);
            if (order < 1 || order > 3)
                r.fail("bond order must be 1, 2 or 3");
            ElementPtr e1 = r.element(*this, 2);
            ElementPtr e2 = r.element(*this, 3);
            float length = r.toFloat(4);
            auto pair = ElementPair::create(e1, e2);
            BondTable& table = getBondTypes(unsigned(order));
            if (table.contains(pair))
                throw ConfigError(ConfigError::Kind::Duplicate, "Bond is already present: " + line);
            table.emplace(pair, length);
        }
        // Any other first word makes the line a comment.
    }
    if (elements.empty())
        throw ConfigError(ConfigError::Kind::BadLine, "The config file defines no element");
}

// The atoms and bonds are moved out under the lock. The explicit clear() calls leave the members
// empty, since a moved-from vector is only valid, not guaranteed empty.
Fragment Model::clear() {
    std::lock_guard lock(mutex);
    Fragment fragment{std::move(atoms), std::move(bonds)};
    atoms.clear();
    bonds.clear();
    // The cleared atoms leave the selection; atoms selected from outside the model stay.
    for (const AtomPtr& atom : fragment.first)
        selection.erase(atom);
    return fragment;
}

std::string Model::getResDir() const {
    return resDir;
}

std::istream& Model::getline(std::istream& in, std::string& line) {
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return in;
}

// Both sides go through unsigned char before tolower, which is required for bytes above 0x7F.
// Strings of different lengths never match.
bool Model::equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A linear search in definition order; the first case-insensitive match wins.
ElementPtr Model::findElementByName(std::string name) const {
    for (const ElementPtr& e : elements) {
        if (equalsIgnoreCase(e->name, name))
            return e;
    }
    return nullptr;
}

// at() throws for order 0 (which wraps to a huge unsigned value) and for orders beyond the tables.
BondTable& Model::getBondTypes(unsigned order) {
    return bondLengths.at(order - 1);
}

const BondTable& Model::getBondTypes(unsigned order) const {
    return bondLengths.at(order - 1);
}

// Returns the lowest order, from 1 to 3, whose table holds the pair, or 0 when none does. The loop
// also stops at the number of tables present.
unsigned Model::getLowestBondsOrder(const std::shared_ptr<ElementPair>& pair) const {
    // An element from outside the configuration bonds in any order; the lowest is single.
    if (pair && pair->first && pair->second &&
        (!isConfigured(pair->first) || !isConfigured(pair->second)))
        return 1;
    for (unsigned order = 1; order <= bondLengths.size() && order <= 3; ++order) {
        if (bondLengths[order - 1].contains(pair))
            return order;
    }
    return 0;
}

} // namespace KV
