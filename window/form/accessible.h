#pragma once

class QString;
class QWidget;

namespace window {

// Makes the widget's own kinds of element known to screen readers (AT-SPI on Linux, UI
// Automation on Windows, both through Qt's accessibility layer). Called by their constructors;
// a second call does nothing.
void InstallAccessibleInterfaces();

// Keeps an element out of what a screen reader is shown: the hidden fields that hold the
// state are no part of what the user reads.
void HideFromScreenReaders(QWidget *element);

// A session field is read with whose hour it shows ("Tokyo close 11:00"), and as empty while
// it shows no hour, rather than by its text alone.
void ReadAsHourOf(QWidget *field, const QString &owner);

// The element is one of a row of choices, of which one at most is chosen, and read so (a radio
// button, checked or not); a screen reader is told when that changes.
void SetChosen(QWidget *choice, bool chosen);

// A panel of the window was shown or hidden: what it lies over is no longer read, or is again,
// and a screen reader is told so.
void CoverChanged(QWidget *cover);

// Tells a screen reader that something happened which changed no focused element, as a
// notification of the element's window. Nothing is done while no screen reader listens.
void Announce(QWidget *element, const QString &message);
// The user has gone on (a key, a press): what was announced last no longer shows.
void EndAnnouncement(QWidget *element);

} // namespace window
