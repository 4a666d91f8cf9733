// Scaling of the emulated VGA's 720 x 400 dots to the screen by area sampling: each
// screen pixel takes the colours of the dots it covers, weighted by how much of the
// pixel each covers. A pixel inside one dot gets exactly that dot's colour; only pixels
// on the edge between dots are blends, so the letters stay crisp at any size.
#ifndef SPLASH_PICTURE_SCALE_H
#define SPLASH_PICTURE_SCALE_H

#include <cstdint>
#include <vector>

// One direction of the scaling: for each screen pixel the first source dot it covers,
// how many it covers, and their weights (out of 256, adding up to 256) from `weightAt`.
struct ScaleAxis {
  int sourceSize, size;
  std::vector<int> first, count, weightAt;
  std::vector<uint32_t> weights;
};

struct PictureScaler {
  ScaleAxis across, down;
  std::vector<uint32_t> lines;  // each source line scaled across: sourceHigh x width
};

// Sets the scaler up for a source of the given size shown at width x height.
void scalerSetUp(PictureScaler &scaler, int sourceWide, int sourceHigh, int width, int height);
// Draws the source (0xRRGGBB, row by row) into a 32-bit XRGB area of the scaler's size
// whose rows are `pitch` bytes apart.
void scalerDraw(PictureScaler &scaler, const uint32_t *source, void *target, int pitch);

#endif
