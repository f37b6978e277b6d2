/*
 * Shows the moving-label window and runs the event loop that steps it.
 */
#include "baselines.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    bench::MovingLabelWindow window;
    window.show();
    return QApplication::exec();
}
