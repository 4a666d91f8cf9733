// The motion rule on its own: the whole trajectory from the raised page to rest.
#include <gtest/gtest.h>

#include "splash.h"
#include "trajectory.h"

namespace {

// The tests share the global animation state, so each one calls this before its first step.
void startRaised() {
  animation.displayOffset = (short)raisedOffset;
  startMotion();
}

TEST(Motion, EveryStepFollowsTheTrajectoryAndEndsInPlace) {
  startRaised();
  int steps = 0;
  do {
    motionStep();
    // Checked before trajectory is indexed, so an animation that never settles stops here instead
    // of reading past the table.
    ASSERT_LT(steps, trajectorySteps) << "the animation runs past its last step";
    // Entry 0 is the offset after the first step, not the raised position.
    EXPECT_EQ(animation.displayOffset, trajectory[steps]) << "step " << steps + 1;
    steps++;
  } while (animation.bounceCount < animationContacts);
  EXPECT_EQ(steps, 223);
  EXPECT_EQ(animation.displayOffset, 0);
  EXPECT_EQ(animation.frameCount, 223);
}

TEST(Motion, FirstStepsAndGravityEverySecondStep) {
  startRaised();
  const short offsets[] = {317, 314, 310, 306, 301, 296, 290, 284};
  // Velocity is read after the step, while the move uses the one before it: step 3 goes from 314
  // to 310 by the -4 left by step 2.
  const short velocities[] = {-3, -4, -4, -5, -5, -6, -6, -7};
  for (int i = 0; i < 8; i++) {
    motionStep();
    EXPECT_EQ(animation.displayOffset, offsets[i]) << "step " << i + 1;
    EXPECT_EQ(animation.velocity, velocities[i]) << "step " << i + 1;
  }
}

// Each contact: the offset the move would reach, the speed after gravity, the upward
// speed the contact gives, and where the following rise peaks and is held.
struct Contact {
  int step;
  // Negative when the move overshoots the floor: at step 32, offset 2 and velocity -18 give -16,
  // but the page stops at 0.
  int offsetAfterMove;
  int velocityBefore;
  // In the first six rows this is the impact speed less 4, so 19 becomes 15 and 4 becomes 0.
  int velocityAfter;
  // The velocity is 0 for two steps at the top, so three offsets match: 240 after steps 62, 63 and
  // 64.
  int peak, heldFrom, heldTo;  // peak 0: no rise follows
};
const Contact contacts[] = {
    {32, -16, -19, 15, 240, 62, 64}, {94, 0, -16, 12, 156, 118, 120},
    {144, 0, -13, 9, 90, 162, 164},  {182, 0, -10, 6, 42, 194, 196},
    {208, 0, -7, 3, 12, 214, 216},   {222, 0, -4, 0, 0, 0, 0},
    {223, 0, 0, 4, 0, 0, 0},
};

TEST(Motion, SevenFloorContactsWithTheirSpeeds) {
  startRaised();
  // Indexed by step number from 1, hence 224 entries for 223 steps.
  short before[224] = {}, offsetAtStep[224] = {};
  int seen = 0;
  for (int step = 1; step <= 223; step++) {
    before[step] = animation.displayOffset;
    short velocityBeforeStep = animation.velocity;
    unsigned char bounces = animation.bounceCount;
    motionStep();
    offsetAtStep[step] = animation.displayOffset;
    if (animation.bounceCount != bounces) {
      ASSERT_LT(seen, 7);
      const Contact &c = contacts[seen];
      EXPECT_EQ(step, c.step) << "contact " << seen + 1;
      EXPECT_EQ(before[step] + velocityBeforeStep, c.offsetAfterMove) << "contact " << seen + 1;
      // Gravity acts on even steps only, so it is taken off here to get the impact speed.
      EXPECT_EQ(velocityBeforeStep - (step % 2 == 0 ? 1 : 0), c.velocityBefore)
          << "contact " << seen + 1;
      EXPECT_EQ(animation.displayOffset, 0) << "contact " << seen + 1;
      // At the final contact only the offset is compared, not the speed.
      if (step < 223) {
        EXPECT_EQ(animation.velocity, c.velocityAfter) << "contact " << seen + 1;
      }
      seen++;
    }
  }
  EXPECT_EQ(seen, 7);
  for (const Contact &c : contacts) {
    if (c.peak == 0) continue;
    for (int step = c.heldFrom; step <= c.heldTo; step++) {
      EXPECT_EQ(offsetAtStep[step], c.peak) << "step " << step;
    }
    // The neighbouring steps must be lower, which pins the hold to exactly this range.
    EXPECT_LT(offsetAtStep[c.heldFrom - 1], c.peak);
    EXPECT_LT(offsetAtStep[c.heldTo + 1], c.peak);
  }
}

}  // namespace
