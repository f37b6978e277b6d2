#pragma once

#include "colour.h"

#include <QColor>

class QPalette;
class QWidget;

namespace window {

// The one place where a colour value becomes a screen colour: plain values are 0x00BBGGRR,
// system colours come from the desktop's current palette, so a dark theme stays coherent.
QColor ResolveColour(appearance::ColourValue value, const QPalette &desktop);
QColor ResolveColour(appearance::ColourValue value);

void SetBackColour(QWidget *element, appearance::ColourValue value);
void SetTextColour(QWidget *element, appearance::ColourValue value);

} // namespace window
