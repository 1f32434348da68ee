#include "launcher/tools/switcher/SwitcherLayout.h"

#include <cmath>

namespace orvan {

namespace {

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

SwitcherLayout::SwitcherLayout(int count, double width, double height) {
    const int n = std::max(count, 1);
    const double w = std::max(width - 96, 100.0);
    const double h = std::max(height - 130, 100.0);
    const int start = static_cast<int>(std::floor((w + kSpacing) / (kCardWidth + kSpacing)));
    int c = start < 1 ? 1 : (count < 6 ? std::min(n, start) : std::min(start, 5));
    const auto scaleOf = [&](int k) {
        const int q = ceilDiv(n, k);
        const double widthRatio = (w - (k - 1) * kSpacing) / (k * kCardWidth);
        const double heightRatio = (h - (q - 1) * kSpacing) / (q * kCardHeight);
        return std::min({widthRatio, heightRatio, 1.0});
    };
    double s = scaleOf(c);
    if (s < 1 && c < n) {
        int best = c;
        for (int k = c + 1; k <= n; ++k) {
            if (const double scale = scaleOf(k); scale > s) {
                s = scale;
                best = k;
            }
        }
        c = best;
    }
    columns = c;
    rows = ceilDiv(n, c);
    cardSize = {kCardWidth * s, kCardHeight * s};
    size = {cardSize.width * c + (c - 1) * kSpacing + 36, cardSize.height * rows + (rows - 1) * kSpacing + 86};
}

int wrapIndex(int index, int delta, int count) {
    if (count < 1) return 0;
    return ((index + delta) % count + count) % count;
}

}  // namespace orvan
