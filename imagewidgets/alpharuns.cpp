/*
 * Gathers, in one pass over each row, the unbroken stretches of pixels whose alpha differs from
 * the given one.
 */
#include "alpharuns.h"

std::vector<AlphaRuns::Run> AlphaRuns::whereAlphaIsNot(const QImage &image, int alpha)
{
    std::vector<Run> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            if (qAlpha(line[x]) == alpha) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < image.width() && qAlpha(line[x]) != alpha)
                ++x;
            // Alphas 255, 0, 0, 255 searched against 255 give {y, 1, 3}.
            runs.push_back({y, left, x});
        }
    }
    return runs;
}
