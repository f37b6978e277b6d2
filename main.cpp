#include "form1.h"
#include "platform.h"
#include "program_icon.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    window::platform::OpenStandardDescriptors();
    window::platform::PrepareWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvora"));
    QApplication::setOrganizationName(QStringLiteral("Halvora"));
    // Wayland compositors match the window to its desktop entry, and so to its icon, by this.
    QGuiApplication::setDesktopFileName(QStringLiteral(HALVORA_APP_ID));
    // The drawn sizes from the resources rather than the SVG: reading an SVG needs Qt's SVG
    // plugin, which the widget does not otherwise need, and a window manager asks for the sizes
    // it shows.
    QApplication::setWindowIcon(
        window::ProgramIcon(QStringLiteral(":/icons/hicolor"), QStringLiteral("apps/halvora.png")));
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
