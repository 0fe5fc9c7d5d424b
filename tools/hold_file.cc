// A test helper: holds a file open as another program would, so that a test can run a tool
// against a file in use with no timing involved.
//   hold_file FILE exclusive|read
// Opens FILE for reading, sharing nothing (exclusive) or sharing reading only (read), writes
// the file "held" in the current folder, then waits until a file "release" appears there (at
// most a minute) and ends, closing FILE. Exit status 0, or 1 when FILE could not be opened.
#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const DWORD share = std::strcmp(argv[2], "read") == 0 ? FILE_SHARE_READ : 0;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  HANDLE held = CreateFileA("held", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(held);
  for (int i = 0; i < 3000 && GetFileAttributesA("release") == INVALID_FILE_ATTRIBUTES; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  CloseHandle(file);
  return 0;
}
