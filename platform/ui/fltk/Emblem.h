#pragma once
// The emblem beside the display: a picture of the program's own, drawn from a
// few shapes on a plaque 118 x 211 units large and scaled to whatever place it
// is given, so it stays sharp at any size.

inline constexpr int EmblemWidth = 118;
inline constexpr int EmblemHeight = 211;

// Draws over what is there; the caller paints the background first.
void DrawEmblem(int x, int y, int w, int h);
