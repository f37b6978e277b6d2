#pragma once

#include <QWidgetList>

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

// The elements that label an element, as its labelled-by relation: a screen reader reads
// their names with the element's own (a session field with its centre and its row).
void LabelBy(QWidget *element, const QWidgetList &labels);

// Tells a screen reader that something happened which changed no focused element, as a
// notification of the element's window. Nothing is done while no screen reader listens.
void Announce(QWidget *element, const QString &message);

} // namespace window
