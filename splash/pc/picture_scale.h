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
  std::vector<int> blendsAcross;  // the pixels across that cover more than one dot
  int wholeDots;                  // pixels a dot across when that is a whole number, otherwise 0
  // A few source lines scaled across, used in turn for the rows that blend lines, and
  // for each source line where its scaled copy is during a draw (a slot or a row drawn).
  std::vector<uint32_t> lineSlots;
  std::vector<int> slotLine;
  std::vector<const uint32_t *> scaledLine;
  std::vector<const uint32_t *> rowLines;  // the lines of a row that blends more than two
  // The source of the last draw, and which of its lines the next one changes.
  std::vector<uint32_t> drawnSource;
  bool drawn;
  std::vector<bool> lineChanged;
};

// The rows a draw wrote: from `top` to before `bottom`, none when they are equal.
struct ScaledRows {
  int top, bottom;
};

// Sets the scaler up for a source of the given size shown at width x height.
void scalerSetUp(PictureScaler &scaler, int sourceWide, int sourceHigh, int width, int height);
// Draws the source (0xRRGGBB, row by row) into a 32-bit XRGB area of the scaler's size
// whose rows are `pitch` bytes apart.
void scalerDraw(PictureScaler &scaler, const uint32_t *source, void *target, int pitch);
// The same into a target that still holds the scaler's last draw: only the rows that
// show a source line changed since are drawn again.
ScaledRows scalerRedraw(PictureScaler &scaler, const uint32_t *source, void *target, int pitch);

#endif
