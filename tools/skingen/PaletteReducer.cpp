#include "tools/skingen/PaletteReducer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace kv::skin {

namespace {

// Colours are compared premultiplied: two nearly transparent pixels look alike whatever
// their colour, and that is how the picture is drawn.
using Point = std::array<double, 4>;

Point ToPoint(QRgb premultiplied) {
    return {double(qAlpha(premultiplied)), double(qRed(premultiplied)), double(qGreen(premultiplied)),
            double(qBlue(premultiplied))};
}

double Distance(const Point& a, const Point& b) {
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

size_t Nearest(const Point& p, const std::vector<Point>& centres) {
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (size_t i = 0; i < centres.size(); ++i) {
        const double d = Distance(p, centres[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QRgb ToColour(const Point& p) {
    const auto channel = [](double v) { return std::clamp(int(v + 0.5), 0, 255); };
    const int a = channel(p[0]);
    // Premultiplied: no channel above alpha.
    return qUnpremultiply(qRgba(std::min(channel(p[1]), a), std::min(channel(p[2]), a), std::min(channel(p[3]), a), a));
}

}  // namespace

QImage PaletteReducer::Reduce(const QImage& picture, int colours) {
    if (picture.isNull()) return {};
    colours = std::clamp(colours, 1, 256);
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    std::unordered_map<QRgb, uint64_t> counts;
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) ++counts[line[x]];
    }
    // Most frequent first; ties by value, so that the same picture always gives the same file.
    std::vector<std::pair<QRgb, uint64_t>> seen(counts.begin(), counts.end());
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });

    // Seeds: the most frequent colour, then again and again the one that the seeds so far
    // serve worst (its count times its distance to the nearest seed, squared), so that a
    // smooth ramp gets seeds along its length and a rare but distant shade one of its own.
    std::vector<Point> centres;
    std::vector<double> gap(seen.size(), std::numeric_limits<double>::max());
    size_t next = 0;
    while (centres.size() < size_t(colours) && next < seen.size()) {
        centres.push_back(ToPoint(seen[next].first));
        double worst = 0;
        for (size_t i = 0; i < seen.size(); ++i) {
            gap[i] = std::min(gap[i], Distance(ToPoint(seen[i].first), centres.back()));
            const double cost = gap[i] * double(seen[i].second);
            if (cost > worst) {
                worst = cost;
                next = i;
            }
        }
        if (worst == 0) break;  // every colour is a seed
    }
    if (seen.size() > centres.size()) {
        for (int round = 0; round < 16; ++round) {
            std::vector<Point> sums(centres.size(), Point{});
            std::vector<double> weights(centres.size(), 0.0);
            for (const auto& [colour, count] : seen) {
                const Point p = ToPoint(colour);
                const size_t c = Nearest(p, centres);
                for (size_t i = 0; i < p.size(); ++i) sums[c][i] += p[i] * double(count);
                weights[c] += double(count);
            }
            bool moved = false;
            for (size_t c = 0; c < centres.size(); ++c) {
                if (weights[c] == 0) continue;  // keeps its place
                Point next;
                for (size_t i = 0; i < next.size(); ++i) next[i] = sums[c][i] / weights[c];
                moved = moved || Distance(next, centres[c]) > 0.01;
                centres[c] = next;
            }
            if (!moved) break;
        }
    }

    // The table holds what each centre looks like once stored; pixels go to the nearest entry.
    QList<QRgb> table;
    std::vector<Point> stored;
    for (const Point& c : centres) {
        table << ToColour(c);
        stored.push_back(ToPoint(qPremultiply(table.back())));
    }
    std::unordered_map<QRgb, uchar> index;
    for (const auto& entry : seen) index[entry.first] = uchar(Nearest(ToPoint(entry.first), stored));

    QImage out(source.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    out.setDevicePixelRatio(picture.devicePixelRatio());
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* to = out.scanLine(y);
        for (int x = 0; x < source.width(); ++x) to[x] = index[line[x]];
    }
    return out;
}

}  // namespace kv::skin
