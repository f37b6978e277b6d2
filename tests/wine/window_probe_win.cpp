// Asks Windows, from inside the Wine prefix the widget runs in, what only Windows knows: the
// styles and layered attributes of a top-level window, the text on the clipboard, and the
// environment a program started there gets.
//
//   window_probe window TITLE   prints style, exstyle, layered, alpha, alphaflag, client,
//                               place (the window's left,top), moving (whether the
//                               system's move loop runs for it) and pid (its process's)
//   window_probe foreground     prints title and pid of the foreground window
//   window_probe clipboard      prints the clipboard's text
//   window_probe env NAME       prints value, the environment variable as Windows has it
//   window_probe with NAME VALUE PROGRAM [ARG...]
//                               runs the program with the variable set, as `set NAME=VALUE`
//                               at a prompt would, and ends with its status (Wine takes the
//                               user's folders from the registry, not from the Unix side)
//
// Everything printed is UTF-8, one "name=value" a line; the status is 1 when there is nothing
// to report (no such window, no text).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

int Window(const wchar_t *title)
{
    HWND window = FindWindowW(nullptr, title);
    if (!window)
        return 1;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR exstyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    BYTE alpha = 0;
    DWORD flags = 0;
    const bool layered = GetLayeredWindowAttributes(window, nullptr, &alpha, &flags);
    RECT client{};
    GetClientRect(window, &client);
    RECT place{};
    GetWindowRect(window, &place);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    DWORD pid = 0;
    const bool moving = GetGUIThreadInfo(GetWindowThreadProcessId(window, &pid), &thread) &&
                        (thread.flags & GUI_INMOVESIZE);
    std::printf("style=0x%llx\nexstyle=0x%llx\nlayered=%d\nalpha=%u\nalphaflag=%d\nclient=%ldx%ld\n"
                "place=%ld,%ld\nmoving=%d\npid=%lu\n",
                static_cast<unsigned long long>(style), static_cast<unsigned long long>(exstyle),
                layered ? 1 : 0, unsigned(alpha), (flags & LWA_ALPHA) ? 1 : 0,
                client.right - client.left, client.bottom - client.top, place.left, place.top,
                moving ? 1 : 0, static_cast<unsigned long>(pid));
    return 0;
}

int Foreground()
{
    HWND window = GetForegroundWindow();
    if (!window)
        return 1;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    std::printf("title=%s\npid=%lu\n", Utf8(title).c_str(), static_cast<unsigned long>(pid));
    return 0;
}

int Environment(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (!size)
        return 1;
    std::wstring value(size, L'\0');
    GetEnvironmentVariableW(name, value.data(), size);
    std::printf("value=%s\n", Utf8(value.c_str()).c_str());
    return 0;
}

int Clipboard()
{
    if (!OpenClipboard(nullptr))
        return 1;
    int status = 1;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *text = static_cast<const wchar_t *>(GlobalLock(data))) {
            std::fputs(Utf8(text).c_str(), stdout);
            GlobalUnlock(data);
            status = 0;
        }
    }
    CloseClipboard();
    return status;
}

// The variable set, the program run with the rest of the arguments, each quoted.
int With(int argc, wchar_t **argv)
{
    if (!SetEnvironmentVariableW(argv[2], argv[3]))
        return 125;
    std::wstring command;
    for (int i = 4; i < argc; ++i)
        command += (i > 4 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return 126;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(status);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"window" && argc == 3)
        return Window(argv[2]);
    if (command == L"clipboard" && argc == 2)
        return Clipboard();
    if (command == L"foreground" && argc == 2)
        return Foreground();
    if (command == L"env" && argc == 3)
        return Environment(argv[2]);
    if (command == L"with" && argc >= 5)
        return With(argc, argv);
    std::fputs("usage: window_probe window TITLE | foreground | clipboard | env NAME |"
               " with NAME VALUE PROGRAM [ARG...]\n",
               stderr);
    return 2;
}
