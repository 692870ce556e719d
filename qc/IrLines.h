// IR spectra from vibrations: each mode's intensity spread as a Lorentzian line of a chosen full
// width at half maximum, sampled over a range of wavenumbers, and written as CSV or SVG.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qc/Result.h"

namespace KV::QC {

struct SpectrumPoint {
    double wavenumber = 0; // cm⁻¹
    double value = 0;      // km/mol per cm⁻¹: a line's area is its mode's intensity
};

struct SpectrumRange {
    double from = 400; // cm⁻¹
    double to = 4000;  // cm⁻¹
    std::size_t points = 1801;
};

// The broadened spectrum; modes without an intensity and imaginary modes take no part. An empty
// range, fewer than two points or a width that is not positive gives no points.
std::vector<SpectrumPoint> irSpectrum(const std::vector<Vibration>& modes, double fwhm,
                                      const SpectrumRange& range = {});

// "wavenumber/cm-1,intensity/(km/mol/cm-1)" and one line per point, numbers with a decimal point.
std::string spectrumCsv(const std::vector<SpectrumPoint>& points);

// A self-contained SVG drawing: axes, ticks every 500 cm⁻¹ with wavenumbers falling to the right
// as IR spectra are drawn, and the spectrum as one polyline.
std::string spectrumSvg(const std::vector<SpectrumPoint>& points, int width = 800,
                        int height = 400);

} // namespace KV::QC
