// A test helper: holds the kit's lock on a folder, as a run of csvmask or backfill does, so
// that a test can run a tool against a folder held with no timing involved.
//   hold_folder_lock FOLDER
// Takes the lock, writes the file "held" in the current folder, then waits until a file
// "release" appears there (at most a minute) and ends, releasing the lock. Exit status 0, or
// 1 when the lock could not be taken.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "common/file_system.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  kit::FileSystem& fs = kit::diskFileSystem();
  std::unique_ptr<kit::FolderLock> lock;
  if (fs.lockFolder(argv[1], &lock) != kit::LockResult::kHeld) return 1;
  auto held = fs.create("held", kit::Durability::kScratch);
  if (!held || !held->close()) return 1;
  for (int i = 0; i < 3000 && fs.kind("release") == kit::FileKind::kMissing; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 0;
}
