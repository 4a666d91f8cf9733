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

// The paths the two files are asked for by: tolvane.cfg in the current directory, and
// varnock.cfg behind the game directory's prefix.
void configFilePath(Text *path);
void boardNamePath(Text *path);

// False when the file cannot be opened, for whatever reason; the fields stay as they were.
bool loadGeneratorConfig();
bool loadBbsName();

#endif
