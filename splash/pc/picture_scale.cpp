// Area sampling row by row: each screen row is one source line scaled across, or a
// blend of the few lines it straddles. A draw scales each source line across once,
// straight into the first row that shows it alone (the next such rows copy it) or into
// one of a few slots when only blended rows need it. Across, every pixel first copies
// the dot it starts in, then the few that cover several dots are blended over it.
#include "picture_scale.h"

#include <algorithm>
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
  scaler.wholeDots = width % sourceWide == 0 ? width / sourceWide : 0;
  scaler.blendsAcross.clear();
  for (int pixel = 0; pixel < width; pixel++)
    if (scaler.across.count[pixel] != 1) scaler.blendsAcross.push_back(pixel);
  int most = 1;
  for (int row = 0; row < height; row++) most = std::max(most, scaler.down.count[row]);
  scaler.lineSlots.assign((size_t)most * width, 0);
  scaler.slotLine.assign((size_t)most, -1);
  scaler.rowLines.assign((size_t)most, nullptr);
  scaler.scaledLine.assign((size_t)sourceHigh, nullptr);
  scaler.drawnSource.assign((size_t)sourceWide * sourceHigh, 0);
  scaler.drawn = false;
  scaler.lineChanged.assign((size_t)sourceHigh, true);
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

static void scaleAcross(const PictureScaler &scaler, const uint32_t *source, uint32_t *out) {
  const ScaleAxis &axis = scaler.across;
  const int *first = axis.first.data();
  if (scaler.wholeDots == 2) {
    for (int dot = 0; dot < axis.sourceSize; dot++) {
      uint64_t two = source[dot] * 0x100000001u;
      std::memcpy(out + 2 * dot, &two, 8);
    }
    return;
  }
  if (scaler.wholeDots > 0) {
    for (int dot = 0; dot < axis.sourceSize; dot++)
      for (int k = 0; k < scaler.wholeDots; k++) *out++ = source[dot];
    return;
  }
  for (int pixel = 0; pixel < axis.size; pixel++) out[pixel] = source[first[pixel]];
  for (int pixel : scaler.blendsAcross) {
    const uint32_t *dot = source + first[pixel];
    const uint32_t *weight = &axis.weights[(size_t)axis.weightAt[pixel]];
    Blend sum;
    for (int k = 0; k < axis.count[pixel]; k++) sum.add(dot[k], weight[k]);
    out[pixel] = sum.colour();
  }
}

// Source line `line` scaled across in this draw: scaled now if it is not yet, into
// `into` or, when that is null, into the line's slot.
static const uint32_t *lineAcross(PictureScaler &scaler, const uint32_t *source, int line,
                                  uint32_t *into) {
  if (scaler.scaledLine[(size_t)line]) return scaler.scaledLine[(size_t)line];
  if (!into) {
    size_t slot = (size_t)line % scaler.slotLine.size();
    into = &scaler.lineSlots[slot * (size_t)scaler.across.size];
    int held = scaler.slotLine[slot];
    if (held >= 0 && scaler.scaledLine[(size_t)held] == into)
      scaler.scaledLine[(size_t)held] = nullptr;
    scaler.slotLine[slot] = line;
  }
  scaleAcross(scaler, source + (size_t)line * scaler.across.sourceSize, into);
  scaler.scaledLine[(size_t)line] = into;
  return into;
}

// Two colours weighted and summed for a pair of pixels at once: red and blue of both in
// the 16-bit lanes of one word, green in another, each channel times a weight of at most
// 256 staying within its lane. The unused top bytes come out 0.
static uint64_t blendPair(uint64_t a, uint64_t b, uint64_t first, uint64_t second) {
  const uint64_t redBlue = 0x00FF00FF00FF00FF, green = 0x000000FF000000FF;
  uint64_t sumRedBlue = (a & redBlue) * first + (b & redBlue) * second;
  uint64_t sumGreen = (a >> 8 & green) * first + (b >> 8 & green) * second;
  return (sumRedBlue >> 8 & redBlue) | (sumGreen & green << 8);
}

static void blendRow(const uint32_t *a, const uint32_t *b, uint32_t first, uint32_t second,
                     uint32_t *out, int width) {
  int x = 0;
  for (; x + 2 <= width; x += 2) {
    uint64_t pairA, pairB;
    std::memcpy(&pairA, a + x, 8);
    std::memcpy(&pairB, b + x, 8);
    uint64_t pair = pairA == pairB ? pairA : blendPair(pairA, pairB, first, second);
    std::memcpy(out + x, &pair, 8);
  }
  if (x < width) out[x] = (uint32_t)blendPair(a[x], b[x], first, second);
}

// Draws the rows that show a changed source line; with `everyRow` all of them.
static ScaledRows drawRows(PictureScaler &scaler, const uint32_t *source, void *target, int pitch,
                           bool everyRow) {
  const int width = scaler.across.size, sourceWide = scaler.across.sourceSize;
  const ScaleAxis &down = scaler.down;
  const size_t lineBytes = (size_t)sourceWide * 4;
  for (int line = 0; line < down.sourceSize; line++) {
    const uint32_t *now = source + (size_t)line * sourceWide;
    uint32_t *before = &scaler.drawnSource[(size_t)line * sourceWide];
    bool changed = everyRow || !scaler.drawn || std::memcmp(now, before, lineBytes) != 0;
    scaler.lineChanged[(size_t)line] = changed;
    if (changed) std::memcpy(before, now, lineBytes);
  }
  scaler.drawn = true;
  std::fill(scaler.scaledLine.begin(), scaler.scaledLine.end(), nullptr);
  std::fill(scaler.slotLine.begin(), scaler.slotLine.end(), -1);
  ScaledRows rows = {0, 0};
  for (int row = 0; row < down.size; row++) {
    const int line = down.first[row], count = down.count[row];
    bool changed = false;
    for (int k = 0; k < count; k++)
      changed = changed || scaler.lineChanged[(size_t)line + (size_t)k];
    if (!changed) continue;
    if (rows.top == rows.bottom) rows.top = row;
    rows.bottom = row + 1;
    uint32_t *out = (uint32_t *)((unsigned char *)target + (size_t)row * pitch);
    // A row between two equal lines is that line, as is a row inside one.
    if (count == 1 ||
        (count == 2 && std::memcmp(source + (size_t)line * sourceWide,
                                   source + (size_t)(line + 1) * sourceWide, lineBytes) == 0)) {
      const uint32_t *scaled = lineAcross(scaler, source, line, out);
      if (scaled != out) std::memcpy(out, scaled, (size_t)width * 4);
      continue;
    }
    const uint32_t *weight = &down.weights[(size_t)down.weightAt[row]];
    if (count == 2) {
      blendRow(lineAcross(scaler, source, line, nullptr),
               lineAcross(scaler, source, line + 1, nullptr), weight[0], weight[1], out, width);
      continue;
    }
    for (int k = 0; k < count; k++)
      scaler.rowLines[(size_t)k] = lineAcross(scaler, source, line + k, nullptr);
    for (int x = 0; x < width; x++) {
      Blend sum;
      for (int k = 0; k < count; k++) sum.add(scaler.rowLines[(size_t)k][x], weight[k]);
      out[x] = sum.colour();
    }
  }
  return rows;
}

void scalerDraw(PictureScaler &scaler, const uint32_t *source, void *target, int pitch) {
  drawRows(scaler, source, target, pitch, true);
}

ScaledRows scalerRedraw(PictureScaler &scaler, const uint32_t *source, void *target, int pitch) {
  return drawRows(scaler, source, target, pitch, false);
}
