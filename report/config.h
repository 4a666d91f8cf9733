// The configuration: tolvane.cfg and the first line of the game's varnock.cfg, read once
// into the one GeneratorConfig.
#ifndef TOLVANE_CONFIG_H
#define TOLVANE_CONFIG_H

#include "text.h"

struct GeneratorConfig {
  Text ansiReportPath;     // up to 255
  Text asciiReportPath;    // up to 255
  Text avatarReportPath;   // up to 50
  Text maximusReportPath;  // up to 50
  Text pcboardReportPath;  // up to 50
  Text wildcatReportPath;  // up to 50
  Text gameDirectory;      // up to 255, a plain prefix
  Text bbsName;            // up to 50
};

extern GeneratorConfig generatorConfig;

// The transcript's words for a file that cannot be opened; where no one reads the
// transcript, the loaders hand them to the platform with the path (noticeMissingFile).
extern const char configMissingWords[22];
extern const char boardNameMissingWords[22];

// False when the file cannot be opened, for whatever reason; the fields stay as they were.
bool loadGeneratorConfig();
bool loadBbsName();

#endif
