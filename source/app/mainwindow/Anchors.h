#pragma once

class QWidget;

// Keeps child at the distances from all four edges of its parent that it has now, so that it
// grows and shrinks with the parent. Call it while both still have their designed geometry.
void AnchorToAllSides(QWidget* child);
