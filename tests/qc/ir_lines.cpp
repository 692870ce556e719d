// IR spectra: Lorentzian lines whose areas are the modes' intensities, written as CSV and SVG.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>

#include "qc/IrLines.h"
#include "qc/support/QcFiles.h"

namespace {

using KV::QC::Vibration;

TEST(IrSpectrum, LinesHaveTheModesAreasAndTheChosenWidth) {
    const std::vector<Vibration> modes = {{1000, 50, {}}, {3000, 20, {}}};
    const double fwhm = 10;
    auto s = KV::QC::irSpectrum(modes, fwhm, {0, 6000, 60001});
    ASSERT_EQ(s.size(), 60001u);
    auto at = [&](double w) { return s[std::size_t(std::lround(w * 10))].value; };
    // Height at the centre: 2 I / (pi w); half of it at half the width on either side.
    const double peak = 2 * 50 / (std::numbers::pi * fwhm);
    EXPECT_NEAR(at(1000), peak, 1e-3 * peak);
    EXPECT_NEAR(at(995), peak / 2, 2e-3 * peak);
    EXPECT_NEAR(at(1005), peak / 2, 2e-3 * peak);
    // Each line's area is its intensity (the tails beyond ±500 cm⁻¹ hold about 1 %).
    auto area = [&](double from, double to) {
        double sum = 0;
        for (const auto& p : s)
            if (p.wavenumber >= from && p.wavenumber < to)
                sum += p.value * 0.1;
        return sum;
    };
    EXPECT_NEAR(area(500, 1500), 50, 0.8);
    EXPECT_NEAR(area(2500, 3500), 20, 0.5);
}

TEST(IrSpectrum, ModesWithoutIntensityOrImaginaryTakeNoPart) {
    const std::vector<Vibration> modes = {
        {-500, 100, {}}, {1200, KV::QC::NoValue, {}}, {1500, 0, {}}};
    for (const auto& p : KV::QC::irSpectrum(modes, 20))
        EXPECT_EQ(p.value, 0);
    // Ranges and widths that make no spectrum.
    EXPECT_TRUE(KV::QC::irSpectrum(modes, 0).empty());
    EXPECT_TRUE(KV::QC::irSpectrum(modes, 10, {4000, 400, 100}).empty());
    EXPECT_TRUE(KV::QC::irSpectrum(modes, 10, {400, 4000, 1}).empty());
}

TEST(IrSpectrum, CsvAndSvgOfARealOutput) {
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    auto read = kvtest::readQcFile("gaussian16/dvb_ir.out");
    ASSERT_TRUE(read.ok()) << read.error;
    auto s = KV::QC::irSpectrum(read.result->vibrations, 20);
    ASSERT_EQ(s.size(), 1801u);

    const std::string csv = KV::QC::spectrumCsv(s);
    EXPECT_TRUE(csv.starts_with("wavenumber/cm-1,intensity/(km/mol/cm-1)\n400,"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1802);
    // The strongest band of divinylbenzene in this run, 3396 cm⁻¹ (98 km/mol), is the maximum.
    auto top =
        std::max_element(s.begin(), s.end(), [](auto& a, auto& b) { return a.value < b.value; });
    EXPECT_NEAR(top->wavenumber, 3396, 2);

    const std::string svg = KV::QC::spectrumSvg(s);
    EXPECT_TRUE(svg.starts_with("<?xml"));
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex("points=\"([^\"]*)\"")));
    const std::string pts = m[1];
    EXPECT_EQ(std::count(pts.begin(), pts.end(), ','), 1801);
    // High wavenumbers on the left: the first point (400 cm⁻¹) is drawn at the right edge.
    EXPECT_TRUE(pts.starts_with("780,"));
}

} // namespace
