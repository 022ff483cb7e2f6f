#pragma once
// Finding a resolved DOS path on the host: the drive's folder, then each
// component by its own name or else the first entry equal to it ignoring
// ASCII case, with the rules for links and the kinds of file. The walk
// holds each folder it has checked and goes on from it, never from a path
// named again, so a folder swapped for a link meanwhile leads nowhere else.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "system/drives.h"

/// A folder held by its handle while the run may still look or open a file
/// in it; the handle is closed when its holder goes (or takes another).
struct HeldFolder {
  int handle = -1;

  HeldFolder() = default;
  explicit HeldFolder(int held) : handle(held) {}
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder();
};

struct Located {
  host::Fault fault = host::Fault::kNone;  // kPathMissing, kNoDevice, ... when not found
  int os_error = 0;                        // the errno behind `fault`, if any
  std::string host_path;                   // where the file is, or where to create it
  bool exists = false;
  host::FileKind kind = host::FileKind::kPlain;  // kPlain too for a file not there yet
  // The file's name is a link the run may follow (or a device's node); any
  // other link that appears there after the lookup is refused by the open.
  bool follow_link = false;
  uint64_t device = 0;  // with the inode: which file the lookup found,
  uint64_t inode = 0;   // to tell it from one put in its place later
  // When the lookup stopped short: the component it could not go on with
  // (missing, or not a folder), and host_path is the folder it was looked
  // for in.
  std::string stopped_at;

  // The folder the path's last component is in (none for a device), the
  // name found there (or as spelled, to create it), and that component as
  // the path spells it, to find it again in the same folder.
  HeldFolder folder;
  std::string name;
  std::string dos_name;
  size_t folder_text_size = 0;  // of host_path, up to the folder
  // Through a link at the name: the folder that holds the file it leads to
  // and the file's name there; or why nothing can be opened through it
  // (a dangling link opens as a missing file).
  HeldFolder link_folder;
  std::string link_name;
  host::Refusal unreachable;
};

/// Finds the host file for a resolved DOS path ("C:\MAX\LASTUS01.BBS") or a
/// device name ("LPT1:..."). Each component matches the entry of the same
/// name, or else the first entry in byte order equal to it ignoring ASCII
/// case; a missing last component gives the path to create it under, as
/// spelled. A link met below the drive's folder (and on the way of its
/// target) is followed only when the run's own user or root owns it; any
/// other is kForeignLink. An unknown drive and a device whose node is
/// missing are kNoDevice. A stop gives the errno of the call that met it,
/// or the one a DOS system gives for it (a component missing or no folder).
/// The host path is built in `room`'s storage when it has enough (that of
/// an earlier lookup).
Located LocateDosPath(const DriveMap& drives, std::string_view dos_path, std::string room = {});

/// Finds the path's last component again in the folder `located` holds, by
/// the same rules, as when another file may have been put in its place.
void LocateAgain(Located& located);

/// Closes the folders `located` holds: once its file is open, and at the
/// run's end whatever way it ends.
void ReleaseFolders(Located& located);

/// The folder the file found is opened in, and its name there.
int FileFolderOf(const Located& located);
const std::string& FileNameOf(const Located& located);
