/*
 * Resolves colour values and stores the results in an element's own palette; a system colour is
 * looked up at the call, so one already set does not follow a later theme change.
 */
#include "colours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace window {

using appearance::ColourValue;

QColor ResolveColour(ColourValue value, const QPalette &desktop)
{
    if (!value.isSystem())
        return QColor(value.red(), value.green(), value.blue());
    // The Active group is named throughout, so the result does not depend on which window has
    // focus.
    switch (value.systemIndex()) {
    case appearance::kSystemWindowBackground:
        return desktop.color(QPalette::Active, QPalette::Base);
    case appearance::kSystemCaptionText:
        return desktop.color(QPalette::Active, QPalette::HighlightedText);
    case appearance::kSystemHighlight:
        return desktop.color(QPalette::Active, QPalette::Highlight);
    // An index not listed above falls back to the window colour.
    default:
        return desktop.color(QPalette::Active, QPalette::Window);
    }
}

QColor ResolveColour(ColourValue value)
{
    return ResolveColour(value, QApplication::palette());
}

namespace {

void SetRole(QWidget *element, QPalette::ColorRole role, ColourValue value)
{
    QPalette palette = element->palette();
    palette.setColor(role, ResolveColour(value));
    element->setPalette(palette);
}

} // namespace

void SetBackColour(QWidget *element, ColourValue value)
{
    // By default Qt leaves a child widget's background unfilled, and the colour set next would not
    // show.
    element->setAutoFillBackground(true);
    SetRole(element, QPalette::Window, value);
}

void SetTextColour(QWidget *element, ColourValue value)
{
    SetRole(element, QPalette::WindowText, value);
}

} // namespace window
