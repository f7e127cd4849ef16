#pragma once

#include "CliOptions.h"

// The converter's commands, one file each; main.cpp lists them in its command table.
extern const TCommand ConvertCommand;
extern const TCommand RenderCommand;
extern const TCommand PreviewCommand;
extern const TCommand FitCommand;
extern const TCommand RomCommand;
