// The motion rule: AnimationState in, AnimationState out. No hardware is touched
// here, so the trajectory can be checked on its own; the flow applies each new
// displayOffset to the screen.
#include "splash.h"

AnimationState animation;

// The page falls from its raised place with a little downward speed.
void startMotion() {
  animation.velocity = -3;
  animation.frameCount = 0;
  animation.bounceCount = 0;
}

// One refresh worth of movement: the move uses the speed from before this step's
// gravity, the floor contact the speed after it.
void motionStep() {
  animation.frameCount = (unsigned char)(animation.frameCount + 1);
  animation.displayOffset = (short)(animation.displayOffset + animation.velocity);
  if ((animation.frameCount & 1) == 0) {
    animation.velocity = (short)(animation.velocity - 1);
  }
  if (animation.displayOffset <= 0) {
    int upward = -animation.velocity - 4;
    animation.velocity = (short)(upward < 0 ? -upward : upward);
    animation.bounceCount = (unsigned char)(animation.bounceCount + 1);
  }
  if (animation.displayOffset < 0) {
    animation.displayOffset = 0;
  }
}
