// Draws the widget's window as it looks with given texts in its eight session fields, for the
// tests under Wine to hold the real program's screen against. It runs in the test's own Wine
// prefix and on its display, so that the same fonts, the same scaling and the same drawing
// code make the picture; it never shows a window and never touches the settings store.
//
//   form_picture OUT.ppm BACK TEXT HOUR...   the eight session texts in the order of the
//                                            timetable's fields, drawn on the palette colour
//                                            BACK in the palette colour TEXT (codes 1 to 9;
//                                            "-" keeps the design colour); OUT is a binary PPM
//                                            of the whole window
#include "colours.h"
#include "form1.h"
#include "palette.h"
#include "timetable.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>

#include <cstdio>
#include <optional>

namespace {

std::optional<appearance::ColourValue> Colour(const QString &code)
{
    return code == QStringLiteral("-") ? std::nullopt : appearance::ColourOfCode(code.toInt());
}

bool WritePpm(const QImage &picture, const QString &path)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QStringLiteral("P6\n%1 %2\n255\n").arg(rgb.width()).arg(rgb.height()).toLatin1());
    for (int y = 0; y < rgb.height(); ++y)
        out.write(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    return out.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    constexpr auto kFields = timetable::kSessionFields.size();
    if (args.size() != 4 + int(kFields)) {
        std::fputs("usage: form_picture OUT.ppm BACK TEXT HOUR...(eight)\n", stderr);
        return 2;
    }
    // A lock of its own name, never taken: the picture is drawn without load().
    window::Form1 form(window::InstanceLock(QStringLiteral("form_picture")));
    const auto back = Colour(args[2]);
    const auto text = Colour(args[3]);
    for (std::size_t i = 0; i < kFields; ++i) {
        auto *field = form.element<QLabel>(timetable::kSessionFields[i]);
        field->setText(args[4 + int(i)]);
        if (back)
            window::SetBackColour(field, *back);
        if (text)
            window::SetTextColour(field, *text);
    }
    if (!WritePpm(form.grab().toImage(), args[1])) {
        std::fprintf(stderr, "form_picture: could not write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
