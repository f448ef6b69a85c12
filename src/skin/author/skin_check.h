#pragma once
// The checks a skin must pass before it is stored: its description names
// every element the skinned windows use, every image it names is in the
// skin, each image divides into its frames and leaves room between its
// margins, no opaque pixel takes the transparent magenta (or the green
// step above it that cutting window shapes also takes as transparent),
// every text colour stands out from what it is drawn on, and so do the
// colour single-colour glyphs take on the bars and buttons and every part
// a skinned control draws (check and radio boxes and their marks, a track
// bar's thumb, channel and ticks, arrows, scroll thumbs, progress bars).

#include <string>
#include <vector>

#include "core/types.h"
#include "skin/author/skin_builder.h"

// What is wrong with the skin, one line each; empty when nothing is.
std::vector<std::string> CheckSkin(const TSkinSource& source);
