#include "form1.h"
#include "platform.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>

namespace {

// The drawn sizes from the resources rather than the SVG: reading an SVG needs Qt's SVG plugin,
// which the widget does not otherwise need, and a window manager asks for the sizes it shows.
// Read as PNG and nothing else: otherwise Qt loads every image plugin it has to ask each one
// whether it can read the file.
QIcon ProgramIcon()
{
    QIcon icon;
    const QDir theme(QStringLiteral(":/icons/hicolor"));
    for (const QString &size : theme.entryList(QDir::Dirs)) {
        QImageReader reader(theme.filePath(size + QStringLiteral("/apps/halvora.png")), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

} // namespace

int main(int argc, char *argv[])
{
    window::platform::OpenStandardDescriptors();
    window::platform::PrepareWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvora"));
    QApplication::setOrganizationName(QStringLiteral("Halvora"));
    // Wayland compositors match the window to its desktop entry, and so to its icon, by this.
    QGuiApplication::setDesktopFileName(QStringLiteral(HALVORA_APP_ID));
    QApplication::setWindowIcon(ProgramIcon());
    window::platform::QuitOnTerminationSignals();
    const window::platform::DisplayLossWatch displayWatch;

    const auto translucency = window::platform::HasWindowOpacity()
                                  ? window::Translucency::ByWindowSystem
                                  : window::Translucency::ByPainting;
    window::Form1 form(window::InstanceLock(), translucency);
    if (!form.load())
        return 0;
    form.show();
    return QApplication::exec();
}
