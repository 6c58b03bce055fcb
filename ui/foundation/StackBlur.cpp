/*
 * Blurs an image in place, one line at a time, with weights that rise to the centre pixel and fall
 * again. Rather than adding up the window for each pixel, blurLine keeps its pixels in a ring
 * buffer and updates three running sums as the window moves. The division by the total weight
 * becomes a multiplication and a shift, from tables built at compile time.
 */
#include "ui/foundation/StackBlur.h"

#include <array>
#include <vector>

namespace
{
// The standard stack-blur tables: shr is the smallest shift with 2^shr / (r + 1)^2 above 256,
// mul that quotient rounded up.
struct Tables
{
    std::array<uint32_t, StackBlur::maxRadius + 1> mul {};
    std::array<uint32_t, StackBlur::maxRadius + 1> shr {};

    constexpr Tables()
    {
        for (int r = 0; r <= StackBlur::maxRadius; ++r)
        {
            const uint64_t weight = (uint64_t) (r + 1) * (uint64_t) (r + 1);
            uint32_t shift = 0;

            // For radius 2 the weight is 9: 2^12 = 4096 is the first power above 256 * 9 = 2304,
            // and 4096 / 9 rounded up gives 456.
            while (((uint64_t) 1 << shift) <= 256 * weight)
                ++shift;

            shr[(size_t) r] = shift;
            mul[(size_t) r] = (uint32_t) ((((uint64_t) 1 << shift) + weight - 1) / weight);
        }
    }
};

constexpr Tables tables;

static_assert (tables.mul[0] == 512 && tables.shr[0] == 9);
static_assert (tables.mul[2] == 456 && tables.shr[2] == 12);
static_assert (tables.mul[6] == 335 && tables.shr[6] == 14);
static_assert (tables.mul[90] == 507 && tables.shr[90] == 22);
static_assert (tables.mul[254] == 259 && tables.shr[254] == 24);
} // namespace

uint32_t StackBlur::multiplierFor (int radius) noexcept  { return tables.mul[(size_t) juce::jlimit (0, maxRadius, radius)]; }
uint32_t StackBlur::shiftFor (int radius) noexcept       { return tables.shr[(size_t) juce::jlimit (0, maxRadius, radius)]; }

void StackBlur::blurLine (uint8_t* first, int count, int step, int radius, uint8_t* stack) noexcept
{
    // Four channels per pixel, `step` bytes between neighbouring pixels of the line.
    const int last = count - 1;
    const int div = 2 * radius + 1;
    const uint64_t mulSum = multiplierFor (radius);
    const uint32_t shrSum = shiftFor (radius);

    // sum is the weighted total. sumOut is the plain total of the centre and the pixels before it,
    // which lose one unit of weight at the next step; sumIn is that of the pixels after it, which
    // gain one.
    uint64_t sum[4] {}, sumIn[4] {}, sumOut[4] {};

    auto* src = first;

    // The first pixel fills the centre and everything before it, as if the edge repeated. For
    // radius 2 the weights of the full window are 1, 2, 3, 2, 1.
    for (int i = 0; i <= radius; ++i)
    {
        auto* s = stack + 4 * i;

        for (int c = 0; c < 4; ++c)
        {
            s[c] = src[c];
            sum[c] += (uint64_t) src[c] * (uint64_t) (i + 1);
            sumOut[c] += src[c];
        }
    }

    for (int i = 1; i <= radius; ++i)
    {
        // Past the end src stays on the last pixel, so a line shorter than the radius repeats its
        // edge.
        if (i <= last)
            src += step;

        auto* s = stack + 4 * (i + radius);

        for (int c = 0; c < 4; ++c)
        {
            s[c] = src[c];
            sum[c] += (uint64_t) src[c] * (uint64_t) (radius + 1 - i);
            sumIn[c] += src[c];
        }
    }

    int sp = radius;
    int xp = juce::jmin (radius, last);
    src = first + xp * step;
    auto* dst = first;

    for (int x = 0; x < count; ++x)
    {
        for (int c = 0; c < 4; ++c)
        {
            // Rounding the multiplier up keeps full values intact: at radius 2 a white area gives
            // 2295 * 456 >> 12 = 255, where 455 would give 254.
            dst[c] = (uint8_t) ((sum[c] * mulSum) >> shrSum);
            sum[c] -= sumOut[c];
        }

        dst += step;

        // The slot of the oldest pixel, which the entering one overwrites. With radius 2 and sp 2
        // this is 5, wrapped to 0.
        int stackStart = sp + div - radius;

        if (stackStart >= div)
            stackStart -= div;

        auto* s = stack + 4 * stackStart;

        // The oldest pixel must leave sumOut before its slot is overwritten.
        for (int c = 0; c < 4; ++c)
            sumOut[c] -= s[c];

        if (xp < last)
        {
            src += step;
            ++xp;
        }

        for (int c = 0; c < 4; ++c)
        {
            s[c] = src[c];
            sumIn[c] += src[c];
            sum[c] += sumIn[c];
        }

        // The next pixel becomes the centre, so below it moves from the gaining sum to the losing
        // one.
        if (++sp >= div)
            sp = 0;

        s = stack + 4 * sp;

        for (int c = 0; c < 4; ++c)
        {
            sumOut[c] += s[c];
            sumIn[c] -= s[c];
        }
    }
}

void StackBlur::apply (juce::Image& image, int radius)
{
    // blurLine works on four bytes per pixel, so other formats are left unchanged.
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;

    radius = juce::jlimit (1, maxRadius, radius);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // One buffer serves all lines, since blurLine refills it at the start of each.
    std::vector<uint8_t> stack ((size_t) (4 * (2 * radius + 1)));

    for (int y = 0; y < data.height; ++y)
        blurLine (data.getLinePointer (y), data.width, data.pixelStride, radius, stack.data());

    // Columns read what the row pass wrote; the line stride as step moves down one row.
    for (int x = 0; x < data.width; ++x)
        blurLine (data.getPixelPointer (x, 0), data.height, data.lineStride, radius, stack.data());
}
