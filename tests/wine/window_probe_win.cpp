// Asks Windows, from inside the Wine prefix the widget runs in, what only Windows knows: the
// styles and layered attributes of a top-level window, and the text on the clipboard.
//
//   window_probe window TITLE   prints style, exstyle, layered, alpha, alphaflag, client,
//                               place (the window's left,top) and moving (whether the
//                               system's move loop runs for it)
//   window_probe clipboard      prints the clipboard's text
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
    const bool moving = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) &&
                        (thread.flags & GUI_INMOVESIZE);
    std::printf("style=0x%llx\nexstyle=0x%llx\nlayered=%d\nalpha=%u\nalphaflag=%d\nclient=%ldx%ld\n"
                "place=%ld,%ld\nmoving=%d\n",
                static_cast<unsigned long long>(style), static_cast<unsigned long long>(exstyle),
                layered ? 1 : 0, unsigned(alpha), (flags & LWA_ALPHA) ? 1 : 0,
                client.right - client.left, client.bottom - client.top, place.left, place.top,
                moving ? 1 : 0);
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

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"window" && argc == 3)
        return Window(argv[2]);
    if (command == L"clipboard" && argc == 2)
        return Clipboard();
    std::fputs("usage: window_probe window TITLE | clipboard\n", stderr);
    return 2;
}
