// The periodic table. Sources:
// - weights: the standard atomic weights of the IUPAC Commission on Isotopic Abundances and
//   Atomic Weights (2021), the conventional values for elements given as an interval; for an
//   element without stable isotopes, the mass number of its longest-lived isotope;
// - covalent radii: B. Cordero et al., Dalton Trans. (2008) 2832 (low-spin values for Mn, Fe
//   and Co, sp3 carbon); from berkelium on, P. Pyykko and M. Atsumi, Chem. Eur. J. 15 (2009) 186;
// - van der Waals radii: A. Bondi, J. Phys. Chem. 68 (1964) 441, completed for the main groups
//   by M. Mantina et al., J. Phys. Chem. A 113 (2009) 5806; 2.00 where neither gives one;
// - colours: the customary CPK-style element colours of molecular graphics (the Jmol table);
//   deep pink from darmstadtium on, where that table stops;
// - valences: the usual valence of the neutral main-group atom (the lowest of the common ones,
//   as structure formulas leave implicit), none for metals and noble gases.
#include "PeriodicTable.h"

#include <array>
#include <cctype>

namespace KV::PeriodicTable {

namespace {

struct Row {
    const char* symbol;
    const char* name;
    double weight;
    float covalent;
    float vdw;
    uint32_t color;
    uint32_t usual;
    uint32_t max;
};

// Indexed by atomic number - 1.
constexpr Row ROWS[COUNT] = {
    {"H", "Hydrogen", 1.008, 0.31f, 1.20f, 0xFFFFFF, 1, 1},
    {"He", "Helium", 4.002602, 0.28f, 1.40f, 0xD9FFFF, 0, 0},
    {"Li", "Lithium", 6.94, 1.28f, 1.82f, 0xCC80FF, 1, 6},
    {"Be", "Beryllium", 9.0121831, 0.96f, 1.53f, 0xC2FF00, 2, 4},
    {"B", "Boron", 10.81, 0.84f, 1.92f, 0xFFB5B5, 3, 4},
    {"C", "Carbon", 12.011, 0.76f, 1.70f, 0x909090, 4, 4},
    {"N", "Nitrogen", 14.007, 0.71f, 1.55f, 0x3050F8, 3, 4},
    {"O", "Oxygen", 15.999, 0.66f, 1.52f, 0xFF0D0D, 2, 3},
    {"F", "Fluorine", 18.998403162, 0.57f, 1.47f, 0x90E050, 1, 1},
    {"Ne", "Neon", 20.1797, 0.58f, 1.54f, 0xB3E3F5, 0, 0},
    {"Na", "Sodium", 22.98976928, 1.66f, 2.27f, 0xAB5CF2, 1, 6},
    {"Mg", "Magnesium", 24.305, 1.41f, 1.73f, 0x8AFF00, 2, 6},
    {"Al", "Aluminium", 26.9815384, 1.21f, 1.84f, 0xBFA6A6, 3, 6},
    {"Si", "Silicon", 28.085, 1.11f, 2.10f, 0xF0C8A0, 4, 6},
    {"P", "Phosphorus", 30.973761998, 1.07f, 1.80f, 0xFF8000, 3, 5},
    {"S", "Sulfur", 32.06, 1.05f, 1.80f, 0xFFFF30, 2, 6},
    {"Cl", "Chlorine", 35.45, 1.02f, 1.75f, 0x1FF01F, 1, 7},
    {"Ar", "Argon", 39.95, 1.06f, 1.88f, 0x80D1E3, 0, 0},
    {"K", "Potassium", 39.0983, 2.03f, 2.75f, 0x8F40D4, 1, 6},
    {"Ca", "Calcium", 40.078, 1.76f, 2.31f, 0x3DFF00, 2, 8},
    {"Sc", "Scandium", 44.955907, 1.70f, 2.00f, 0xE6E6E6, 0, 8},
    {"Ti", "Titanium", 47.867, 1.60f, 2.00f, 0xBFC2C7, 0, 8},
    {"V", "Vanadium", 50.9415, 1.53f, 2.00f, 0xA6A6AB, 0, 8},
    {"Cr", "Chromium", 51.9961, 1.39f, 2.00f, 0x8A99C7, 0, 8},
    {"Mn", "Manganese", 54.938043, 1.39f, 2.00f, 0x9C7AC7, 0, 8},
    {"Fe", "Iron", 55.845, 1.32f, 2.00f, 0xE06633, 0, 8},
    {"Co", "Cobalt", 58.933194, 1.26f, 2.00f, 0xF090A0, 0, 8},
    {"Ni", "Nickel", 58.6934, 1.24f, 1.63f, 0x50D050, 0, 8},
    {"Cu", "Copper", 63.546, 1.32f, 1.40f, 0xC88033, 0, 8},
    {"Zn", "Zinc", 65.38, 1.22f, 1.39f, 0x7D80B0, 0, 8},
    {"Ga", "Gallium", 69.723, 1.22f, 1.87f, 0xC28F8F, 3, 6},
    {"Ge", "Germanium", 72.630, 1.20f, 2.11f, 0x668F8F, 4, 6},
    {"As", "Arsenic", 74.921595, 1.19f, 1.85f, 0xBD80E3, 3, 5},
    {"Se", "Selenium", 78.971, 1.20f, 1.90f, 0xFFA100, 2, 6},
    {"Br", "Bromine", 79.904, 1.20f, 1.85f, 0xA62929, 1, 7},
    {"Kr", "Krypton", 83.798, 1.16f, 2.02f, 0x5CB8D1, 0, 2},
    {"Rb", "Rubidium", 85.4678, 2.20f, 3.03f, 0x702EB0, 1, 6},
    {"Sr", "Strontium", 87.62, 1.95f, 2.49f, 0x00FF00, 2, 8},
    {"Y", "Yttrium", 88.905838, 1.90f, 2.00f, 0x94FFFF, 0, 8},
    {"Zr", "Zirconium", 91.222, 1.75f, 2.00f, 0x94E0E0, 0, 8},
    {"Nb", "Niobium", 92.90637, 1.64f, 2.00f, 0x73C2C9, 0, 8},
    {"Mo", "Molybdenum", 95.95, 1.54f, 2.00f, 0x54B5B5, 0, 8},
    {"Tc", "Technetium", 98.0, 1.47f, 2.00f, 0x3B9E9E, 0, 8},
    {"Ru", "Ruthenium", 101.07, 1.46f, 2.00f, 0x248F8F, 0, 8},
    {"Rh", "Rhodium", 102.90549, 1.42f, 2.00f, 0x0A7D8C, 0, 8},
    {"Pd", "Palladium", 106.42, 1.39f, 1.63f, 0x006985, 0, 8},
    {"Ag", "Silver", 107.8682, 1.45f, 1.72f, 0xC0C0C0, 0, 8},
    {"Cd", "Cadmium", 112.414, 1.44f, 1.58f, 0xFFD98F, 0, 8},
    {"In", "Indium", 114.818, 1.42f, 1.93f, 0xA67573, 3, 6},
    {"Sn", "Tin", 118.710, 1.39f, 2.17f, 0x668080, 4, 6},
    {"Sb", "Antimony", 121.760, 1.39f, 2.06f, 0x9E63B5, 3, 6},
    {"Te", "Tellurium", 127.60, 1.38f, 2.06f, 0xD47A00, 2, 6},
    {"I", "Iodine", 126.90447, 1.39f, 1.98f, 0x940094, 1, 7},
    {"Xe", "Xenon", 131.293, 1.40f, 2.16f, 0x429EB0, 0, 8},
    {"Cs", "Caesium", 132.90545196, 2.44f, 3.43f, 0x57178F, 1, 6},
    {"Ba", "Barium", 137.327, 2.15f, 2.68f, 0x00C900, 2, 8},
    {"La", "Lanthanum", 138.90547, 2.07f, 2.00f, 0x70D4FF, 0, 8},
    {"Ce", "Cerium", 140.116, 2.04f, 2.00f, 0xFFFFC7, 0, 8},
    {"Pr", "Praseodymium", 140.90766, 2.03f, 2.00f, 0xD9FFC7, 0, 8},
    {"Nd", "Neodymium", 144.242, 2.01f, 2.00f, 0xC7FFC7, 0, 8},
    {"Pm", "Promethium", 145.0, 1.99f, 2.00f, 0xA3FFC7, 0, 8},
    {"Sm", "Samarium", 150.36, 1.98f, 2.00f, 0x8FFFC7, 0, 8},
    {"Eu", "Europium", 151.964, 1.98f, 2.00f, 0x61FFC7, 0, 8},
    {"Gd", "Gadolinium", 157.249, 1.96f, 2.00f, 0x45FFC7, 0, 8},
    {"Tb", "Terbium", 158.925354, 1.94f, 2.00f, 0x30FFC7, 0, 8},
    {"Dy", "Dysprosium", 162.500, 1.92f, 2.00f, 0x1FFFC7, 0, 8},
    {"Ho", "Holmium", 164.930329, 1.92f, 2.00f, 0x00FF9C, 0, 8},
    {"Er", "Erbium", 167.259, 1.89f, 2.00f, 0x00E675, 0, 8},
    {"Tm", "Thulium", 168.934219, 1.90f, 2.00f, 0x00D452, 0, 8},
    {"Yb", "Ytterbium", 173.045, 1.87f, 2.00f, 0x00BF38, 0, 8},
    {"Lu", "Lutetium", 174.9668, 1.87f, 2.00f, 0x00AB24, 0, 8},
    {"Hf", "Hafnium", 178.486, 1.75f, 2.00f, 0x4DC2FF, 0, 8},
    {"Ta", "Tantalum", 180.94788, 1.70f, 2.00f, 0x4DA6FF, 0, 8},
    {"W", "Tungsten", 183.84, 1.62f, 2.00f, 0x2194D6, 0, 8},
    {"Re", "Rhenium", 186.207, 1.51f, 2.00f, 0x267DAB, 0, 8},
    {"Os", "Osmium", 190.23, 1.44f, 2.00f, 0x266696, 0, 8},
    {"Ir", "Iridium", 192.217, 1.41f, 2.00f, 0x175487, 0, 8},
    {"Pt", "Platinum", 195.084, 1.36f, 1.72f, 0xD0D0E0, 0, 8},
    {"Au", "Gold", 196.966570, 1.36f, 1.66f, 0xFFD123, 0, 8},
    {"Hg", "Mercury", 200.592, 1.32f, 1.55f, 0xB8B8D0, 0, 8},
    {"Tl", "Thallium", 204.38, 1.45f, 1.96f, 0xA6544D, 0, 6},
    {"Pb", "Lead", 207.2, 1.46f, 2.02f, 0x575961, 0, 6},
    {"Bi", "Bismuth", 208.98040, 1.48f, 2.07f, 0x9E4FB5, 0, 6},
    {"Po", "Polonium", 209.0, 1.40f, 1.97f, 0xAB5C00, 2, 6},
    {"At", "Astatine", 210.0, 1.50f, 2.02f, 0x754F45, 1, 7},
    {"Rn", "Radon", 222.0, 1.50f, 2.20f, 0x428296, 0, 6},
    {"Fr", "Francium", 223.0, 2.60f, 3.48f, 0x420066, 1, 6},
    {"Ra", "Radium", 226.0, 2.21f, 2.83f, 0x007D00, 2, 8},
    {"Ac", "Actinium", 227.0, 2.15f, 2.00f, 0x70ABFA, 0, 8},
    {"Th", "Thorium", 232.0377, 2.06f, 2.00f, 0x00BAFF, 0, 8},
    {"Pa", "Protactinium", 231.03588, 2.00f, 2.00f, 0x00A1FF, 0, 8},
    {"U", "Uranium", 238.02891, 1.96f, 1.86f, 0x008FFF, 0, 8},
    {"Np", "Neptunium", 237.0, 1.90f, 2.00f, 0x0080FF, 0, 8},
    {"Pu", "Plutonium", 244.0, 1.87f, 2.00f, 0x006BFF, 0, 8},
    {"Am", "Americium", 243.0, 1.80f, 2.00f, 0x545CF2, 0, 8},
    {"Cm", "Curium", 247.0, 1.69f, 2.00f, 0x785CE3, 0, 8},
    {"Bk", "Berkelium", 247.0, 1.68f, 2.00f, 0x8A4FE3, 0, 8},
    {"Cf", "Californium", 251.0, 1.68f, 2.00f, 0xA136D4, 0, 8},
    {"Es", "Einsteinium", 252.0, 1.65f, 2.00f, 0xB31FD4, 0, 8},
    {"Fm", "Fermium", 257.0, 1.67f, 2.00f, 0xB31FBA, 0, 8},
    {"Md", "Mendelevium", 258.0, 1.73f, 2.00f, 0xB30DA6, 0, 8},
    {"No", "Nobelium", 259.0, 1.76f, 2.00f, 0xBD0D87, 0, 8},
    {"Lr", "Lawrencium", 266.0, 1.61f, 2.00f, 0xC70066, 0, 8},
    {"Rf", "Rutherfordium", 267.0, 1.57f, 2.00f, 0xCC0059, 0, 8},
    {"Db", "Dubnium", 268.0, 1.49f, 2.00f, 0xD1004F, 0, 8},
    {"Sg", "Seaborgium", 269.0, 1.43f, 2.00f, 0xD90045, 0, 8},
    {"Bh", "Bohrium", 270.0, 1.41f, 2.00f, 0xE00038, 0, 8},
    {"Hs", "Hassium", 269.0, 1.34f, 2.00f, 0xE6002E, 0, 8},
    {"Mt", "Meitnerium", 278.0, 1.29f, 2.00f, 0xEB0026, 0, 8},
    {"Ds", "Darmstadtium", 281.0, 1.28f, 2.00f, 0xFF1493, 0, 8},
    {"Rg", "Roentgenium", 282.0, 1.21f, 2.00f, 0xFF1493, 0, 8},
    {"Cn", "Copernicium", 285.0, 1.22f, 2.00f, 0xFF1493, 0, 8},
    {"Nh", "Nihonium", 286.0, 1.36f, 2.00f, 0xFF1493, 0, 8},
    {"Fl", "Flerovium", 289.0, 1.43f, 2.00f, 0xFF1493, 0, 8},
    {"Mc", "Moscovium", 290.0, 1.62f, 2.00f, 0xFF1493, 0, 8},
    {"Lv", "Livermorium", 293.0, 1.75f, 2.00f, 0xFF1493, 0, 8},
    {"Ts", "Tennessine", 294.0, 1.65f, 2.00f, 0xFF1493, 0, 8},
    {"Og", "Oganesson", 294.0, 1.57f, 2.00f, 0xFF1493, 0, 8},
};

// Period and group from the atomic number alone.
void place(uint32_t z, uint32_t& period, uint32_t& group) {
    // The atomic number that opens each period, with 119 as the end mark that stops the scan
    // below; z must lie from 1 to 118, which is what table() passes.
    static constexpr uint32_t START[] = {1, 3, 11, 19, 37, 55, 87, 119};
    period = 1;
    // Counts the period starts at or below z: for iron, z = 26, the loop passes START[1] = 3,
    // START[2] = 11 and START[3] = 19, and START[4] = 37 stops it, so the period is 4.
    while (z >= START[period])
        ++period;
    // The offset of z within its period, 0 for the period's first element; iron gets 26 - 19 = 7.
    const uint32_t o = z - START[period - 1];
    // In periods 6 and 7, offsets 0 to 2 give groups 1 to 3, and offsets 3 to 16 (cerium to
    // lutetium, thorium to lawrencium) give 0. From offset 17 the group is offset - 13, so
    // hafnium, at offset 17, is group 4 and radon, at offset 31, is group 18.
    if (period == 1) {
        // Period 1 holds only hydrogen, group 1, and helium, group 18.
        group = z == 1 ? 1 : 18;
    } else if (period <= 3) {
        // Periods 2 and 3 have two s-block elements and then skip the ten d-block groups: carbon,
        // at offset 3 in period 2, lands in group 3 + 11 = 14.
        group = o < 2 ? o + 1 : o + 11;
    } else if (period <= 5) {
        // Periods 4 and 5 fill all 18 groups in order, so iron at offset 7 is group 8.
        group = o + 1;
    } else {
        // Lanthanum and actinium head group 3; the rest of each f row stands apart.
        group = o < 3 ? o + 1 : (o <= 16 ? 0 : o - 13);
    }
}

// Builds the ElementData array once, on the first call, through a function-local static whose
// initialisation C++ runs only once even when threads race. The pointers that byNumber and
// bySymbol return point into it and stay valid until the program ends.
const std::array<ElementData, COUNT>& table() {
    static const std::array<ElementData, COUNT> elements = [] {
        std::array<ElementData, COUNT> out{};
        for (uint32_t i = 0; i < COUNT; ++i) {
            const Row& r = ROWS[i];
            ElementData& e = out[i];
            // Entry i is the element with atomic number i + 1; period and group are written as 0
            // here and filled in by place() on the next line.
            e = ElementData{i + 1,   r.symbol, r.name, r.weight, r.covalent, r.vdw,
                            r.color, r.usual,  r.max,  0,        0};
            place(i + 1, e.period, e.group);
        }
        return out;
    }();
    return elements;
}

// Compares a, which need not be null-terminated, with the null-terminated b, letter by letter with
// case folded. The result is true only when both end together, so "C" does not match "Cl" because
// b[1] is 'l' when the loop stops.
bool sameIgnoringCase(std::string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        // The casts to unsigned char keep std::tolower defined for bytes above 127, which a signed
        // char would pass as negative values.
        if (b[i] == '\0' || std::tolower(static_cast<unsigned char>(a[i])) !=
                                std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return b[i] == '\0';
}

} // namespace

// Atomic number n is entry n - 1; 0 and anything above COUNT give null before table() is reached.
const ElementData* byNumber(uint32_t number) {
    if (number < 1 || number > COUNT)
        return nullptr;
    return &table()[number - 1];
}

const ElementData* bySymbol(std::string_view symbol) {
    // Every symbol in the table has one or two letters, so empty or longer input cannot match and
    // is turned away before the scan.
    if (symbol.empty() || symbol.size() > 2)
        return nullptr;
    // A linear scan in atomic-number order that returns the first match; no two symbols differ
    // only in case, so "cl", "CL" and "Cl" all find chlorine and nothing else.
    for (const ElementData& e : table())
        if (sameIgnoringCase(symbol, e.symbol))
            return &e;
    return nullptr;
}

// Among this table's entries with a nonzero usual valence, the elements outside groups 13 to 17,
// apart from hydrogen, are those of groups 1 and 2; they reach the last branch.
int32_t hydrogenValence(const ElementData& element, int32_t charge) {
    // Thallium, lead and bismuth have 0 here, so they take no hydrogens even though their groups
    // fall in the 13 to 17 range below.
    if (element.usualValence == 0)
        return 0;
    if (element.number == 1)
        return charge == 0 ? 1 : 0;
    const int32_t g = int32_t(element.group);
    if (g >= 13 && g <= 17) {
        // The group of the neutral atom with as many valence electrons.
        const int32_t like = g - charge;
        // A charge that pushes past the main-group range, such as O2- (like = 18) or B+ (like =
        // 12), gives no hydrogens.
        if (like < 13 || like > 17)
            return 0;
        // like = 13 or 14 gives like - 10, and 15 to 17 gives 18 - like: N+ (14) takes four, C-
        // (15) takes three and O- (17) takes one.
        int32_t v = like <= 14 ? like - 10 : 18 - like;
        return v;
    }
    // Alkali and alkaline-earth metals: a cation takes none, otherwise the group's valence.
    const int32_t v = int32_t(element.usualValence) - (charge > 0 ? charge : -charge);
    return v > 0 ? v : 0;
}

} // namespace KV::PeriodicTable
