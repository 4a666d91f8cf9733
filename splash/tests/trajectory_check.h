// Whether a run's pictures of the page followed the drop: the raised page, then the
// trajectory's offsets in order, ending at rest. A host that is slow may skip steps, so
// the next picture may be any of the following 30 steps; any other picture is wrong, the
// first one included, and so is a run whose last picture is not the page at rest. Used
// by the frame tests and by the benchmark that reads frames back from a screen.
#ifndef SPLASH_TESTS_TRAJECTORY_CHECK_H
#define SPLASH_TESTS_TRAJECTORY_CHECK_H

#include <string>
#include <vector>

#include "trajectory.h"

// The wrong pictures among `offsets` (the page's offset in each picture shown, in
// order), each described in a line of `why`.
inline int wrongOffsets(const std::vector<int> &offsets, std::vector<std::string> *why) {
  std::vector<int> expected = {320};
  for (int step = 0; step < trajectorySteps; step++) expected.push_back(trajectory[step]);
  const int lookAhead = 30;
  int at = -1, wrong = 0;
  for (size_t picture = 0; picture < offsets.size(); picture++) {
    int offset = offsets[picture];
    if (at >= 0 && offset == expected[(size_t)at]) continue;
    int found = -1;
    for (int k = at + 1; k < (int)expected.size() && k <= at + lookAhead; k++) {
      if (expected[(size_t)k] == offset) {
        found = k;
        break;
      }
    }
    if (found < 0) {
      wrong++;
      why->push_back("picture " + std::to_string(picture) + ": offset " + std::to_string(offset) +
                     (at < 0 ? std::string(" first")
                             : " after step " + std::to_string(at) + " (offset " +
                                   std::to_string(expected[(size_t)at]) + ")"));
    } else {
      at = found;
    }
  }
  if (offsets.empty() || offsets.back() != 0) {
    wrong++;
    why->push_back(offsets.empty() ? std::string("no picture of the page")
                                   : "the last picture is at offset " +
                                         std::to_string(offsets.back()) + ", not at rest");
  }
  return wrong;
}

#endif
