// Area sampling in two passes: every source line is scaled across once into `lines`,
// then each screen row is one of those lines (copied whole) or a blend of the few it
// straddles. Weights are fixed at set-up, so a frame costs a copy for most pixels and
// a weighted sum for the edge pixels only.
#include "picture_scale.h"

#include <cstring>

// Positions are counted in units of 1/(source size x screen size): a source dot is
// `size` units long, a screen pixel `sourceSize` units. The weights of a pixel are its
// overlaps with each dot, rounded so that the running sum of each pixel's weights is
// the rounded running sum of its overlaps: they always add up to 256 exactly.
static void axisSetUp(ScaleAxis &axis, int sourceSize, int size) {
  axis.sourceSize = sourceSize;
  axis.size = size;
  axis.first.assign(size, 0);
  axis.count.assign(size, 0);
  axis.weightAt.assign(size, 0);
  axis.weights.clear();
  for (int pixel = 0; pixel < size; pixel++) {
    long long from = (long long)pixel * sourceSize, to = from + sourceSize;
    int dot = (int)(from / size);
    axis.first[pixel] = dot;
    axis.weightAt[pixel] = (int)axis.weights.size();
    long long covered = 0;
    uint32_t given = 0;
    for (; dot < sourceSize && (long long)dot * size < to; dot++) {
      long long dotFrom = (long long)dot * size, dotTo = dotFrom + size;
      long long overlap = (dotTo < to ? dotTo : to) - (dotFrom > from ? dotFrom : from);
      covered += overlap;
      uint32_t upTo = (uint32_t)((covered * 256 + sourceSize / 2) / sourceSize);
      if (upTo == given) continue;  // a sliver too thin to count
      if (given == 0) axis.first[pixel] = dot;
      // Only the dots at a pixel's ends can be slivers while a whole dot is worth at
      // least half a 256th of a pixel (any screen above 1/512 of the source's size),
      // so the counted dots follow each other.
      axis.weights.push_back(upTo - given);
      axis.count[pixel]++;
      given = upTo;
    }
  }
}

void scalerSetUp(PictureScaler &scaler, int sourceWide, int sourceHigh, int width, int height) {
  axisSetUp(scaler.across, sourceWide, width);
  axisSetUp(scaler.down, sourceHigh, height);
  scaler.lines.assign((size_t)sourceHigh * width, 0);
}

// The weighted sum of colours, red and blue in one word and green in another: each
// channel times a weight of at most 256 stays within its 16 bits.
struct Blend {
  uint32_t redBlue = 0, green = 0;
  void add(uint32_t colour, uint32_t weight) {
    redBlue += (colour & 0xFF00FF) * weight;
    green += (colour & 0x00FF00) * weight;
  }
  uint32_t colour() const { return (redBlue >> 8 & 0xFF00FF) | (green >> 8 & 0x00FF00); }
};

static void scaleAcross(const ScaleAxis &axis, const uint32_t *source, uint32_t *out) {
  for (int pixel = 0; pixel < axis.size; pixel++) {
    const uint32_t *dot = source + axis.first[pixel];
    if (axis.count[pixel] == 1) {
      out[pixel] = *dot;
      continue;
    }
    const uint32_t *weight = &axis.weights[axis.weightAt[pixel]];
    Blend sum;
    for (int k = 0; k < axis.count[pixel]; k++) sum.add(dot[k], weight[k]);
    out[pixel] = sum.colour();
  }
}

void scalerDraw(PictureScaler &scaler, const uint32_t *source, void *target, int pitch) {
  const int width = scaler.across.size, sourceWide = scaler.across.sourceSize;
  for (int line = 0; line < scaler.down.sourceSize; line++)
    scaleAcross(scaler.across, source + (size_t)line * sourceWide,
                &scaler.lines[(size_t)line * width]);
  const ScaleAxis &down = scaler.down;
  for (int row = 0; row < down.size; row++) {
    uint32_t *out = (uint32_t *)((unsigned char *)target + (size_t)row * pitch);
    const uint32_t *line = &scaler.lines[(size_t)down.first[row] * width];
    int count = down.count[row];
    if (count == 1) {
      std::memcpy(out, line, (size_t)width * 4);
      continue;
    }
    const uint32_t *weight = &down.weights[down.weightAt[row]];
    if (count == 2) {
      // The common edge row, between two lines, which mostly agree.
      const uint32_t *next = line + width, first = weight[0], second = weight[1];
      for (int x = 0; x < width; x++) {
        uint32_t a = line[x], b = next[x];
        if (a == b) {
          out[x] = a;
          continue;
        }
        uint32_t redBlue = (a & 0xFF00FF) * first + (b & 0xFF00FF) * second;
        uint32_t green = (a & 0x00FF00) * first + (b & 0x00FF00) * second;
        out[x] = (redBlue >> 8 & 0xFF00FF) | (green >> 8 & 0x00FF00);
      }
      continue;
    }
    for (int x = 0; x < width; x++) {
      Blend sum;
      for (int k = 0; k < count; k++) sum.add(line[(size_t)k * width + x], weight[k]);
      out[x] = sum.colour();
    }
  }
}
