/*
 * Shows the baseline window with its idle timer and runs the event loop.
 */
#include "baselines.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    bench::BareWindow window;
    window.show();
    return QApplication::exec();
}
