#pragma once
// Where a file system cannot swap two names in one step (NFS, SMB: many
// schools' home folders), a set's folder is replaced in two renames: the
// old one set aside under a name that says where it came from and which
// work folder holds the new one, then the new one put in its place. A
// program stopped between the two leaves both; the next start puts one back.

#include <QString>

namespace sets {

// The name the old folder `target` is set aside under while `work` takes
// its place.
QString replacedName(const QString &work, const QString &target);

// Mends what a save stopped between its renames left in root: the new folder
// goes in its place when it is whole (it was on the disk before the first
// rename), else the old one goes back; the old one set aside is removed only
// once the new one is in place. A save still running in another instance
// (its work folder locked) is left alone. Call before any clean-up of work
// folders.
void recoverReplaced(const QString &root);

} // namespace sets
