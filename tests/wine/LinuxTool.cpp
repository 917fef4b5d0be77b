// A Windows stand-in for a Linux tool that the tests start by name under
// wine (ffmpeg, zip): named after the tool, it runs the tool through
// tests/wine/tools/linux-tool and ends with its exit code. Wine starts Linux
// programs, but signals their handle at once, so a Windows process cannot
// wait for one: linux-tool writes the exit code to a file at the end, and
// this program waits for that file.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring wide(const char *text)
{
    std::wstring out(size_t(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), int(out.size()));
    out.pop_back();
    return out;
}

// Our own command line without the program's name: the tool's arguments,
// quoted as they came.
std::wstring arguments()
{
    const wchar_t *line = GetCommandLineW();
    if (*line == L'"') {
        for (++line; *line && *line != L'"'; ++line) {
        }
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    return line;
}

// This program's file name without ".exe": the tool's name.
std::wstring toolName()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return name.substr(0, name.rfind(L'.'));
}

} // namespace

int main()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring done = std::wstring(temp) + L"linux-tool-" + std::to_wstring(GetCurrentProcessId()) + L".done";
    DeleteFileW(done.c_str());

    std::wstring script = wide(CANTORA_LINUX_TOOL);
    for (wchar_t &c : script)
        c = c == L'/' ? L'\\' : c;
    std::wstring command = L"\"" + script + L"\" --done \"" + done + L"\" " + toolName() + L" " + arguments();

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &started)) {
        std::fprintf(stderr, "cannot start %ls: error %lu\n", script.c_str(), GetLastError());
        return 127;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);

    // Polled: no Windows object tells when a Linux process ends. The test
    // that started this has its own time limit.
    for (;;) {
        const HANDLE file = CreateFileW(done.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char text[16] = {};
            DWORD read = 0;
            ReadFile(file, text, sizeof text - 1, &read, nullptr);
            CloseHandle(file);
            DeleteFileW(done.c_str());
            return std::atoi(text);
        }
        Sleep(20);
    }
}
