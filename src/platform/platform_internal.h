// The platform layer's calls that only its own files and the tests make:
// what each system's file shares with platform.cpp, and the means by which a
// test reaches a way the layer would otherwise take only on some systems.
#ifndef EXTRACTGAMEFILE_PLATFORM_PLATFORM_INTERNAL_H_
#define EXTRACTGAMEFILE_PLATFORM_PLATFORM_INTERNAL_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace platform {

// The Folder that owns the open folder |handle| from now on.
Folder adoptFolder(std::intptr_t handle);

// What |folder| holds: a descriptor on POSIX, the address of the handle and
// path on Windows; -1 when it is not open.
std::intptr_t folderHandle(const Folder& folder);

// Sets |identity| for the file |path| names, following symbolic links.
// Returns false when there is no such file or it cannot be examined.
bool identify(const std::string& path, FileIdentity* identity);

// Creates or empties the file at |path| for writing, as a new file's access
// (0666 less the umask). A FIFO at the path fails at once instead of waiting
// for a reader. Returns the descriptor or -1.
int createOutputFile(const std::string& path);

// openFolderBeneath's way where the kernel has no resolution beneath a
// folder: each level in turn with openFolderAt, from |root|.
int openFolderLevelByLevel(const Folder& root, const std::string& relative,
                           Folder* folder);

// Whether openFolderBeneath may use the kernel's resolution (the default);
// false makes it open level by level, as where the kernel has none.
void useKernelResolution(bool use);

// Whether OutputFile::replace may make a file with no name where the system
// has them (the default); false makes it go beside its path, as where the
// system has none.
void useNamelessFiles(bool use);

// A temporary name for a file beside another in the same folder: ".cfsi-"
// and six letters or digits, drawn anew at each call, so that a name found
// taken is followed by another.
std::string temporaryName();

// How many temporary names OutputFile tries before it gives up
// (kNoFreeName): enough that only a folder filled on purpose runs out.
constexpr int kTemporaryNameTries = 100;

// Splits |path| into the folder that holds it ("." for a bare name, "/" at
// the root) and its last level.
void splitPath(const std::string& path, std::string* folder, std::string* name);

}  // namespace platform

#endif  // EXTRACTGAMEFILE_PLATFORM_PLATFORM_INTERNAL_H_
