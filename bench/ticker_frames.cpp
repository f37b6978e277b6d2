// Shows Halvora's window on the X server, steps its ticker by hand and prints, for every step,
// the ticker's position and a hash of the window's pixels as the X server holds them. Built
// from two commits and run on the same kind of display (QT_SCALE_FACTOR=2 for twice the pixel
// density), the two outputs are the same line for line when the two builds draw the same.
//
// Usage: bench_ticker_frames [STEPS] [FOLDER]   (FOLDER: also write every step's picture)

#include "form1.h"
#include "timer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTime>
#include <QWindow>

#include <cstdio>

namespace {

// Long enough for a step's repaint, and whatever it sets off, to reach the X server.
void Settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int steps = argc > 1 ? std::atoi(argv[1]) : 900;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    window::Form1 form;
    if (!form.load())
        return 1;
    form.timer1()->setPeriod(0);
    form.timer3()->setPeriod(0);
    form.setClock([] { return QTime(9, 0, 0); });
    form.showClock();
    form.show();
    Settle(500);
    for (int k = 0; k <= steps; ++k) {
        if (k > 0)
            form.advanceTicker();
        Settle(15);
        const QImage shot =
            form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QByteArray bytes(reinterpret_cast<const char *>(shot.constBits()),
                               shot.sizeInBytes());
        std::printf("%d %.0f %dx%d %s\n", k, double(form.tickerLeft()), shot.width(), shot.height(),
                    QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().constData());
        if (!folder.isEmpty())
            shot.save(QStringLiteral("%1/step-%2.png").arg(folder).arg(k, 4, 10, QLatin1Char('0')));
    }
    return 0;
}
