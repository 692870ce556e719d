/*
 * Computes a broadened IR spectrum from vibrational modes and writes it out. irSpectrum fills an
 * evenly spaced grid of wavenumbers and adds one Lorentzian per mode, with the mode's IR intensity
 * as its area. spectrumCsv and spectrumSvg format those points; both print numbers through
 * number(), which gives fixed-point text without trailing zeros.
 */
#include "qc/IrLines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace KV::QC {

namespace {

// Formats v with the given decimals, then drops trailing zeros and a bare point: 12.500000 becomes
// "12.5", 3.000000 becomes "3", and -0.000000 becomes "0". A to_chars failure gives "0".
std::string number(double v, int decimals = 6) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    std::string s(buf, p);
    // Trailing zeros say nothing.
    if (s.find('.') != std::string::npos) {
        // The loop stops at the decimal point at the latest, since one was found.
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

} // namespace

std::vector<SpectrumPoint> irSpectrum(const std::vector<Vibration>& modes, double fwhm,
                                      const SpectrumRange& range) {
    std::vector<SpectrumPoint> points;
    // Rejects a width that is not positive (NaN included), fewer than two points, a range that
    // does not rise, and more than ten million points.
    if (!(fwhm > 0) || range.points < 2 || !(range.to > range.from) || range.points > 10000000)
        return points;
    const double half = fwhm / 2;
    // Both endpoints are included: the default 400 to 4000 with 1801 points gives a step of 3600 /
    // 1800 = 2 cm⁻¹.
    const double step = (range.to - range.from) / double(range.points - 1);
    points.reserve(range.points);
    for (std::size_t i = 0; i < range.points; ++i)
        points.push_back({range.from + step * double(i), 0.0});
    for (const Vibration& m : modes) {
        // Modes with a non-finite or zero intensity, or a frequency not above zero, add nothing.
        if (!std::isfinite(m.intensity) || !(m.frequency > 0) || m.intensity == 0)
            continue;
        for (SpectrumPoint& p : points) {
            const double d = p.wavenumber - m.frequency;
            // A Lorentzian with half width half = fwhm / 2 and area equal to the intensity. Its
            // peak is intensity / (π·half), e.g. intensity 100 and fwhm 10 give about 6.37 at the
            // mode's frequency.
            p.value += m.intensity * half / (std::numbers::pi * (d * d + half * half));
        }
    }
    return points;
}

std::string spectrumCsv(const std::vector<SpectrumPoint>& points) {
    std::string text = "wavenumber/cm-1,intensity/(km/mol/cm-1)\n";
    for (const SpectrumPoint& p : points)
        text += number(p.wavenumber, 4) + "," + number(p.value, 8) + "\n";
    return text;
}

std::string spectrumSvg(const std::vector<SpectrumPoint>& points, int width, int height) {
    // Sizes are held to 100..10000 pixels. The plot area is what remains inside margins of 60
    // left, 20 right, 20 top and 40 bottom, e.g. 720 by 340 for 800 by 400.
    width = std::clamp(width, 100, 10000);
    height = std::clamp(height, 100, 10000);
    const double left = 60, right = 20, top = 20, bottom = 40;
    const double plotW = width - left - right, plotH = height - top - bottom;
    double lo = 0, hi = 1, peak = 0;
    if (!points.empty()) {
        lo = points.front().wavenumber;
        hi = points.back().wavenumber;
        for (const SpectrumPoint& p : points)
            peak = std::max(peak, p.value);
    }
    // With no points or equal ends, the span becomes one unit and the height scale 1, so the
    // mappings below never divide by zero.
    if (!(hi > lo))
        hi = lo + 1;
    if (!(peak > 0))
        peak = 1;
    // Wavenumbers fall from left to right.
    auto x = [&](double w) { return left + (hi - w) / (hi - lo) * plotW; };
    // The highest value reaches the top of the plot and zero sits on the bottom axis. For an
    // 800-pixel width, x(hi) = 60 and x(lo) = 780.
    auto y = [&](double v) { return top + (1 - v / peak) * plotH; };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) +
                      "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                      "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<g stroke=\"black\" stroke-width=\"1\" fill=\"none\">\n";
    svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(top + plotH) + "\" x2=\"" +
           number(left + plotW) + "\" y2=\"" + number(top + plotH) + "\"/>\n";
    svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(top) + "\" x2=\"" + number(left) +
           "\" y2=\"" + number(top + plotH) + "\"/>\n";
    svg += "</g>\n<g font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\">\n";
    // Ticks fall on every multiple of 500 inside the range, e.g. 500, 1000, ... 4000 for 400 to
    // 4000.
    for (double t = std::ceil(lo / 500) * 500; t <= hi; t += 500) {
        const std::string tx = number(x(t), 2);
        svg += "<line x1=\"" + tx + "\" y1=\"" + number(top + plotH) + "\" x2=\"" + tx +
               "\" y2=\"" + number(top + plotH + 5) + "\" stroke=\"black\"/>\n";
        svg += "<text x=\"" + tx + "\" y=\"" + number(top + plotH + 18) + "\">" + number(t, 0) +
               "</text>\n";
    }
    svg += "<text x=\"" + number(left + plotW / 2) + "\" y=\"" + number(height - 6.0) +
           "\">Wavenumber (cm\u207B\u00B9)</text>\n";
    // Under rotate(-90), the label's x and y swap roles on screen. x = -(vertical centre of the
    // plot) places it halfway down, and y = left - 12 places it just left of the axis.
    svg += "<text transform=\"rotate(-90)\" x=\"" + number(-(top + plotH / 2)) + "\" y=\"" +
           number(left - 12) + "\">IR intensity</text>\n</g>\n";
    svg += "<polyline fill=\"none\" stroke=\"#c0392b\" stroke-width=\"1.5\" points=\"";
    for (std::size_t i = 0; i < points.size(); ++i)
        svg += (i ? " " : "") + number(x(points[i].wavenumber), 2) + "," +
               number(y(points[i].value), 2);
    svg += "\"/>\n</svg>\n";
    return svg;
}

} // namespace KV::QC
