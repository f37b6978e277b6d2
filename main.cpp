#include "end_request.h"
#include "form1.h"
#include "platform.h"
#include "program_icon.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Qt's Wayland plugin (6.4) can deadlock as it closes its connection: the application's
// destructor waits for Qt's Wayland event thread, which waits inside libwayland for a read
// that the main thread prepared and will never finish. The window is gone by then but the
// process, and with it the one-copy lock, stays for good. Nothing is left to do after the
// event loop (every choice is saved as it is made, and the kernel lets go of the lock), so on
// Wayland the program ends here instead, after the leak check that the end would have made.
[[noreturn]] void EndWithoutWaylandTeardown(int status)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char *argv[])
{
    window::platform::OpenStandardDescriptors();
    // Held back from here: the window system's look at the compositor before Qt connects may
    // say that there is none, as Qt's own connection then does.
    window::platform::DisplayOpening opening;
    window::platform::PrepareWindowSystem();
    QApplication app(argc, argv);
    opening.opened();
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
    int status = 0;
    if (form.load()) {
        // The session's end, and an installer that needs the program's files, end it as "X".
        const window::EndRequestWatch endRequests(&form);
        form.show();
        // Started by the user, it takes the keyboard as any program they start does; started
        // at login it leaves the focus where the session put it.
        if (!QApplication::arguments().contains(QStringLiteral("--background")))
            form.activateWindow();
        status = QApplication::exec();
    }
    if (window::platform::IsWayland())
        EndWithoutWaylandTeardown(status);
    return status;
}
